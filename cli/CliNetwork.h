// wendrop-cli's network options resolved: -x/--proxy and --noproxy (the route), -k/--insecure and
// --cacert (the trust in certificates).
#pragma once

#include "cli/CliArguments.h"
#include "core/Submission.h"

#include <string>
#include <string_view>

// Sets the proxy and TLS settings the arguments give. On a usage error returns false with the
// message for standard error.
bool ResolveNetworkOptions(const CliArguments& arguments, SubmissionSettings& settings, std::string& error);

// -x's URL as the session takes a named proxy: `proxy` without user information, and the user and
// password from it, percent-decoded as curl decodes them ("http://u%40x:p@host:3128" gives the
// user "u@x"). False with a message for an empty URL, one without a host, or one holding control
// bytes; the message never repeats the URL, which may hold a password.
bool SplitProxyArgument(std::string_view argument, std::string& proxy, std::string& user,
                        std::string& password, std::string& error);
