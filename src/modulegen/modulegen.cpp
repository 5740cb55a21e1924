// The module generator.
