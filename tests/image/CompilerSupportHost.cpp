// The image's compiler-support routines built for the host under their own
// names, so that tests call them without replacing the C runtime's.
#define memset QevImageMemset
#define memcpy QevImageMemcpy
#define memmove QevImageMemmove
#define __chkstk QevImageChkstk
#include "image/CompilerSupport.cpp"
