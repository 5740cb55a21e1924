// Plain helpers.
