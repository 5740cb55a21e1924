// The SQL generator.
