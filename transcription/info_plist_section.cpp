// Carries the information property list inside the program file. On Linux its bytes
// form the ELF section .info_plist; an Apple build links the same file with
// -sectcreate __TEXT __info_plist instead of compiling this one.
// The section is allocated ("a") and lives in an object linked straight into the
// executable, so the linker keeps it.
#ifndef VELLORAN_INFO_PLIST_PATH
#error "VELLORAN_INFO_PLIST_PATH must name packaging/Info.plist"
#endif

asm(".pushsection .info_plist,\"a\",@progbits\n"
    ".incbin \"" VELLORAN_INFO_PLIST_PATH "\"\n"
    ".popsection\n");
