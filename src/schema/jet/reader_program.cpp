// kelvara-schema-reader: the reader as a program of its own (reader_main.cpp).
#include "schema/jet/reader_main.h"

int main(int argc, char** argv)
{
    return kelvara::schema::jet::readerMain(argc, argv, kelvara::schema::jet::readerProgram());
}
