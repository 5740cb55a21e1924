// A database password remembered for the length of a test
// (schema/passwords.h), for any file; an empty one is none.
#pragma once

#include "schema/passwords.h"

#include <string>

namespace kelvara::testing {

class GivenPassword {
public:
    explicit GivenPassword(const std::string& password, std::string path = {}) : path_(std::move(path))
    {
        if (!password.empty())
            schema::rememberPassword(path_, password);
    }
    ~GivenPassword() { schema::forgetPassword(path_); }
    GivenPassword(const GivenPassword&) = delete;
    GivenPassword& operator=(const GivenPassword&) = delete;

private:
    std::string path_;
};

} // namespace kelvara::testing
