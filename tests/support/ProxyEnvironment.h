// Tests send requests to loopback servers only, never through a proxy the environment names.
#pragma once

#include <cstdlib>

namespace testing_environment {

inline void UnsetProxyEnvironment() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}

} // namespace testing_environment
