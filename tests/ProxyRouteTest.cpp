// The proxy route: no_proxy matching as libcurl 7.88 does it (each case also asked of libcurl
// itself, which must agree), and which proxy the environment or the session names.
#include "engine/ProxyRoute.h"
#include "support/ScriptedServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <map>

using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

// libcurl's own answer: does a request to `host`, with a proxy that refuses every connection and
// `list` as its no-proxy list, go direct? Every connection is sent to the loopback server whatever
// the host, so no name is looked up and nothing leaves the machine.
bool LibcurlGoesDirect(const std::string& host, const std::string& list, uint16_t serverPort,
                       uint16_t refusingPort) {
    CURL* easy = curl_easy_init();
    const std::string port = std::to_string(serverPort);
    const std::string url =
        "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port + "/";
    const std::string proxy = "http://127.0.0.1:" + std::to_string(refusingPort);
    curl_slist* connectTo = curl_slist_append(nullptr, ("::127.0.0.1:" + port).c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, list.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(connectTo);
    return result == CURLE_OK;
}

TEST(ProxyRoute, NoProxyMatchesAsLibcurlDoes) {
    ScriptedServer server{Reply::Http("200 OK", {}, "direct")};
    uint16_t refusingPort = 0;
    {
        ScriptedServer gone{Reply::Raw("")};
        refusingPort = gone.Port();
    }
    const struct {
        const char* host;
        const char* list;
        bool direct;
    } cases[] = {
        {"example.com", "example.com", true},
        {"www.example.com", "example.com", true},
        {"www.example.com", ".example.com", true},
        {"www.example.com", "example.com.", true},
        {"www.example.com.", "example.com", true},
        {"WWW.Example.COM", "example.com", true},
        {"notexample.com", "example.com", false},
        {"example.com", "www.example.com", false},
        {"example.com", "other.org, example.com", true},
        {"example.com", "other.org example.com", true},
        {"example.com", ",,example.com,,", true},
        {"example.com", "example.com:80", false},
        {"example.com", "*", true},
        {"example.com", "*.example.com", false},
        {"example.com", "*,example.org", false},
        {"example.com", "", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.0/8", true},
        {"127.0.0.1", "10.0.0.0/8", false},
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.1", "0.0.1", false},
        {"127.0.0.1", "localhost", false},
        {"localhost", "127.0.0.1", false},
        {"::1", "::1", true},
        {"::1", "[::1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " in '" + c.list + "'");
        EXPECT_EQ(HostBypassesProxy(c.host, c.list), c.direct);
        EXPECT_EQ(LibcurlGoesDirect(c.host, c.list, server.Port(), refusingPort), c.direct);
    }
}

TEST(ProxyRoute, TheEnvironmentIsReadAsLibcurlReadsIt) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        bool secure;
        const char* proxy; // "" for direct
    } cases[] = {
        {{}, false, ""},
        {{{"http_proxy", "http://p:1"}}, false, "http://p:1"},
        {{{"HTTP_PROXY", "http://p:1"}}, false, ""}, // never read: a CGI request could set it
        {{{"http_proxy", "http://p:1"}}, true, ""},
        {{{"https_proxy", "http://s:2"}}, true, "http://s:2"},
        {{{"HTTPS_PROXY", "http://s:2"}}, true, "http://s:2"},
        {{{"https_proxy", "http://s:2"}, {"HTTPS_PROXY", "http://S:3"}}, true, "http://s:2"},
        {{{"all_proxy", "socks5://a:3"}}, false, "socks5://a:3"},
        {{{"ALL_PROXY", "http://A:4"}}, true, "http://A:4"},
        {{{"http_proxy", ""}, {"all_proxy", "http://a:3"}}, false, "http://a:3"}, // empty is unset
        {{{"http_proxy", "http://p:1"}, {"no_proxy", "example.com"}}, false, ""},
        {{{"http_proxy", "http://p:1"}, {"NO_PROXY", "example.com"}}, false, ""},
        {{{"http_proxy", "http://p:1"}, {"no_proxy", "other.org"}}, false, "http://p:1"},
        {{{"http_proxy", "http://p:1"}, {"no_proxy", "other.org"}, {"NO_PROXY", "example.com"}},
         false,
         "http://p:1"},
    };
    for (const auto& c : cases) {
        const auto environment = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const ProxyRoute route = ChooseProxyRoute(c.secure, "www.example.com", "", std::nullopt, environment);
        EXPECT_EQ(route.proxy, c.proxy) << testing::PrintToString(c.env) << (c.secure ? " https" : " http");
    }
}

TEST(ProxyRoute, TheSessionsOwnProxyAndListComeFirst) {
    const auto environment = [](const char* name) -> const char* {
        const std::string n = name;
        return n == "http_proxy" ? "http://env:1" : n == "no_proxy" ? "www.example.com" : nullptr;
    };
    // The environment's list applies to a named proxy too, as in libcurl; the session's list
    // replaces it, an empty one included.
    EXPECT_EQ(ChooseProxyRoute(false, "www.example.com", "http://named:2", std::nullopt, environment).proxy,
              "");
    EXPECT_EQ(ChooseProxyRoute(false, "www.example.com", "http://named:2", "", environment).proxy,
              "http://named:2");
    EXPECT_EQ(ChooseProxyRoute(false, "www.example.com", "", "", environment).proxy, "http://env:1");
    EXPECT_EQ(ChooseProxyRoute(false, "other.org", "", "other.org", environment).proxy, "");
}

TEST(ProxyRoute, AbsoluteFormOnlyForPlainHttpThroughAnHttpProxy) {
    const auto none = [](const char*) -> const char* { return nullptr; };
    const struct {
        const char* proxy;
        bool secure;
        bool absolute;
        const char* shown;
    } cases[] = {
        {"http://user:secret@proxy.example:3128", false, true, "http://proxy.example:3128"},
        {"proxy.example:3128", false, true, "http://proxy.example:3128"},
        {"proxy.example", false, true, "http://proxy.example:1080"},
        {"HTTPS://proxy.example/", false, true, "https://proxy.example:443"},
        {"http://[::1]:3128", false, true, "http://[::1]:3128"},
        {"http://[::1]", false, true, "http://[::1]:1080"},
        {"http://proxy.example:3128", true, false, "http://proxy.example:3128"},
        {"socks5h://u:p@proxy.example:1080", false, false, "socks5h://proxy.example:1080"},
    };
    for (const auto& c : cases) {
        const ProxyRoute route = ChooseProxyRoute(c.secure, "www.example.com", c.proxy, std::nullopt, none);
        EXPECT_EQ(route.proxy, c.proxy);
        EXPECT_EQ(route.absoluteForm, c.absolute) << c.proxy;
        EXPECT_EQ(route.shown, c.shown);
    }
}

} // namespace
