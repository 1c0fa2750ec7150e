// The C library's number conversion under the "C" locale, independent of the
// locale the host process has set.
#ifndef ORNAPCL_PLATFORM_C_LOCALE_H
#define ORNAPCL_PLATFORM_C_LOCALE_H

namespace ornapcl::platform {

// strtod of a NUL-terminated text in the "C" locale; 0 when no number starts it.
double strtodC(const char* text);

}  // namespace ornapcl::platform

#endif
