// Window helpers.
