#include "platform/certificates.h"

namespace zelvo::platform {

// The system's roots come in a bundle file here, which libcurl knows by itself.
std::string SystemRootCertificates() {
    return {};
}

}  // namespace zelvo::platform
