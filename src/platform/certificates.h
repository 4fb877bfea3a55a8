// The certificates that the system trusts, for a TLS library that is handed
// its trusted certificates as text.
#pragma once

#include <string>

namespace zelvo::platform {

// The root certificates that the system trusts to vouch for servers, as PEM
// text (one "-----BEGIN CERTIFICATE-----" block each). Empty where the system
// keeps them in a bundle file that the TLS library finds by itself (libcurl's
// default bundle), or when the system's store cannot be read. Any thread.
std::string SystemRootCertificates();

}  // namespace zelvo::platform
