// What a request looks like on the wire: request line, header order and values, body.
#include "support/EngineTest.h"
#include "support/ScriptedServer.h"

using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

class SendRequestTest : public EngineTest {
  protected:
    ScriptedServer server{Reply::Http("200 OK", {"Content-Type: text/plain"}, "hello")};

    ReceivedRequest OnlyRequest() {
        auto requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? ReceivedRequest{} : requests.front();
    }
};

TEST_F(SendRequestTest, GetSendsTheFixedHeadersInOrder) {
    THTTP http;
    EXPECT_EQ(http.Get(server.Url("/a/b?x=1"), cpNone), "hello");
    ReceivedRequest r = OnlyRequest();
    EXPECT_EQ(r.requestLine, "GET /a/b?x=1 HTTP/1.1");
    EXPECT_EQ(r.HeaderNames(), (std::vector<std::string>{"Host", "Accept", "Accept-Language", "User-Agent"}));
    EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.Header("Accept-Language"), "zh-cn");
    EXPECT_EQ(r.Header("User-Agent"), DefaultUserAgent);
    EXPECT_TRUE(trace.empty());
}

} // namespace
