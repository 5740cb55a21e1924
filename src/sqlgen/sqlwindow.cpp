// The SQL window.
