// Writes the sample database (sample_library.h) to the path given; fails
// when the writer had to leave anything of it out.
#include "jetwriter/sample_library.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: kelvara-make-sample OUTPUT.mdb\n";
        return 2;
    }
    const std::string path = argv[1];
    try {
        const std::vector<std::string> notes = kelvara::jetwriter::writeSampleLibrary(path);
        if (!notes.empty()) {
            for (const std::string& note : notes)
                std::cerr << "kelvara-make-sample: " << note << '\n';
            std::remove(path.c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "kelvara-make-sample: " << error.what() << '\n';
        std::remove(path.c_str());
        return 1;
    }
    return 0;
}
