// Encodings converted through ICU. (Entries are being added.)
#include "registry.h"

namespace versyn {

const Encoding icu_encodings[] = {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
const size_t icu_encodings_count = 0;

}  // namespace versyn
