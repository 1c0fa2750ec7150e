#include "platform/c_locale.h"

#include <cstdlib>

#include <locale.h>

namespace ornapcl::platform {
namespace {

#if defined(_WIN32)
_locale_t cLocale() {
    static const _locale_t locale = _create_locale(LC_ALL, "C");
    return locale;
}
#else
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}
#endif

}  // namespace

double strtodC(const char* text) {
#if defined(_WIN32)
    return _strtod_l(text, nullptr, cLocale());
#else
    return strtod_l(text, nullptr, cLocale());
#endif
}

}  // namespace ornapcl::platform
