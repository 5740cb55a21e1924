// Writes DBCREATE.BAS (Windows-1252, CR LF) to the path given.
#include "modulegen/module_writer.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: kelvara-make-dbcreate OUTPUT\n";
        return 2;
    }
    try {
        kelvara::modulegen::Windows1252FileSink file(argv[1]);
        kelvara::modulegen::WriteDbCreateBas(file);
        // Only this call puts the lines in the output's place; the destructor alone would discard
        // them. A failure here throws and ends in exit status 1.
        file.close();
    } catch (const std::exception& error) {
        std::cerr << "kelvara-make-dbcreate: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
