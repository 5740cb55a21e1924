/* What the reader may find in place of its codecs module: a module without
   the entry, or (KW_WITH_ENTRY) one built for no version the reader asks for. */
#ifdef KW_WITH_ENTRY
const void* kelvara_reader_codecs(unsigned version)
{
    (void)version;
    return 0;
}
#else
int kelvara_stand_in_codecs;
#endif
