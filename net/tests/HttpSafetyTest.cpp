#include "base/PollEventLoop.h"
#include "net/HttpProt.h"
#include "net/HttpUrl.h"

#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/LoopbackHttpServer.h"

namespace pivrel::net {
namespace {

    using testsupport::MakeRedirect;
    using testsupport::MakeResponse;
    using testsupport::TLoopbackHttpServer;
    using testsupport::TScriptedResponse;

    // Requests against servers that try to turn the client against its user.
    class HttpSafetyTest : public ::testing::Test
    {
    protected:
        HttpSafetyTest()
        {
            m_deadline = m_loop.StartTimer(8000, false, [this] { m_cli.Abort(); });
            m_cli.SetDocStream(&m_body);
        }

        int GetCode(const std::string& url)
        {
            m_body.str("");
            m_message.clear();
            m_cli.SetURL(url);
            try {
                m_cli.Get();
            } catch (const EHttpException& e) {
                m_message = e.what();
                return e.ErrorCode();
            }
            return 0;
        }

        std::string RequestLine(std::size_t i) const
        {
            const auto requests = m_server.Requests();
            return i < requests.size() ? requests[i].substr(0, requests[i].find("\r\n")) : "<none>";
        }

        base::TPollEventLoop m_loop;
        TLoopbackHttpServer m_server;
        THttpCli m_cli { m_loop };
        std::ostringstream m_body;
        std::string m_message;
        std::unique_ptr<base::TEventHandle> m_deadline;
    };

    TEST(EncodeRequestTargetTest, EncodesWhatMayNotStandInARequestLine)
    {
        const std::pair<std::string, std::string> cases[] = {
            { "/a b.wml", "/a%20b.wml" },
            { "/x\r\nX-Injected: yes", "/x%0D%0AX-Injected:%20yes" },
            { std::string("/n\0ul", 5), "/n%00ul" },
            { "/q?a=\"<>\\^`{|}", "/q?a=%22%3C%3E%5C%5E%60%7B%7C%7D" },
            { "/caf\xC3\xA9\x7F", "/caf%C3%A9%7F" },
            { "/already%20done?x=%2F&y=~", "/already%20done?x=%2F&y=~" },
        };
        for (const auto& [raw, encoded] : cases)
            EXPECT_EQ(EncodeRequestTarget(raw), encoded) << raw;
    }

    TEST_F(HttpSafetyTest, AddressesCannotWriteHeaderLines)
    {
        m_server.AddResponse(MakeResponse("HTTP/1.0 200 OK", {}, "x"));
        ASSERT_EQ(GetCode(m_server.Url("/x\r\nX-Injected: yes")), 0) << m_message;
        EXPECT_EQ(RequestLine(0), "GET /x%0D%0AX-Injected:%20yes HTTP/1.0");
        EXPECT_EQ(m_server.Requests().at(0).find("\r\nX-Injected"), std::string::npos);

        const std::pair<std::string, std::string> refused[] = {
            { "http://127.0.0.1\r\nX: y/", "The host name holds a control character" },
            { "http://u\r\nX:y:pw@127.0.0.1:" + m_server.PortText() + "/",
                "The user name or password holds a control character" },
            { "http://u:p\nw@127.0.0.1:" + m_server.PortText() + "/",
                "The user name or password holds a control character" },
            { "ftp://127.0.0.1/", "Unsupported protocol 'ftp'" },
        };
        for (const auto& [url, reason] : refused) {
            EXPECT_EQ(GetCode(url), THttpCli::kLocalFailureStatus) << url;
            EXPECT_EQ(m_message, reason) << url;
            m_cli.SetUsername("");
            m_cli.SetPassword("");
        }
        EXPECT_EQ(m_server.ConnectionCount(), 1u);
    }

    TEST_F(HttpSafetyTest, CredentialsStayWithTheirOrigin)
    {
        TLoopbackHttpServer other;
        other.AddResponse(MakeResponse("HTTP/1.0 200 OK", {}, "other"));
        m_server.AddResponse(MakeRedirect(302, "/same"));
        m_server.AddResponse(MakeRedirect(302, other.Url("/elsewhere")));
        const std::string userInfo = "http://user:pw@" + m_server.HostPort();
        ASSERT_EQ(GetCode(userInfo + "/start"), 0) << m_message;
        const std::string credentials = "Authorization: Basic dXNlcjpwdw==";
        EXPECT_NE(m_server.Requests().at(0).find(credentials), std::string::npos);
        EXPECT_NE(m_server.Requests().at(1).find(credentials), std::string::npos);
        EXPECT_EQ(other.Requests().at(0).find("Authorization"), std::string::npos);

        // A later request to another host does not inherit them either.
        other.AddResponse(MakeResponse("HTTP/1.0 200 OK", {}, "again"));
        ASSERT_EQ(GetCode(other.Url("/next")), 0) << m_message;
        EXPECT_EQ(other.Requests().at(1).find("Authorization"), std::string::npos);
    }

    TEST_F(HttpSafetyTest, CutOffAnswersFail)
    {
        struct Case {
            std::string name;
            TScriptedResponse response;
            std::string reason;
        };

        TScriptedResponse reset = MakeResponse("HTTP/1.0 200 OK", {}, "partial");
        reset.Reset = true;
        reset.Chunks.insert(reset.Chunks.begin(), "");
        reset.DelayMs = 20;
        TScriptedResponse headerOnly;
        headerOnly.Chunks = { "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n" };
        const Case cases[] = {
            { "short body", MakeResponse("HTTP/1.0 200 OK", { "Content-Length: 100" }, "only ten b"),
                "The document is incomplete: 10 of 100 bytes arrived" },
            { "reset", reset,
                "The connection broke before the document was complete (Connection reset by peer)" },
            { "no status", TScriptedResponse {}, "The server closed the connection without an answer" },
            { "cut header", headerOnly, "The server closed the connection inside the header" },
        };
        for (const Case& c : cases) {
            m_server.AddResponse(c.response);
            EXPECT_EQ(GetCode(m_server.Url("/")), THttpCli::kLocalFailureStatus) << c.name;
            EXPECT_EQ(m_message, c.reason) << c.name;
            EXPECT_EQ(m_cli.RequestDoneError(), THttpCli::kErrIncomplete) << c.name;
        }
        // The failure leaves nothing behind for the next answer.
        m_server.AddResponse(MakeResponse("HTTP/1.0 200 OK", {}, "whole"));
        EXPECT_EQ(GetCode(m_server.Url("/")), 0) << m_message;
        EXPECT_EQ(m_cli.ContentType(), "");
        EXPECT_EQ(m_cli.ContentLength(), -1);
        EXPECT_EQ(m_body.str(), "whole");
    }

    TEST_F(HttpSafetyTest, OnlyRedirectionStatusesAreFollowed)
    {
        struct Case {
            int status;
            bool followed;
        };

        const Case cases[] = { { 200, false }, { 201, false }, { 300, false }, { 301, true }, { 302, true },
            { 303, true }, { 304, false }, { 305, false }, { 307, true }, { 308, true } };
        for (const Case& c : cases) {
            const std::size_t before = m_server.RequestCount();
            m_server.AddResponse(MakeResponse("HTTP/1.0 " + std::to_string(c.status) + " X",
                { "Location:" + m_server.Url("/target") }, "first"));
            m_server.AddResponse(MakeResponse("HTTP/1.0 200 OK", {}, "target"));
            EXPECT_EQ(GetCode(m_server.Url("/")), 0) << c.status;
            EXPECT_EQ(m_body.str(), c.followed ? "target" : "first") << c.status;
            EXPECT_EQ(m_server.RequestCount(), before + (c.followed ? 2 : 1)) << c.status;
            if (!c.followed)
                GetCode(m_server.Url("/drain"));
        }
    }

    TEST_F(HttpSafetyTest, RedirectionsLeaveTheWeb)
    {
        const std::string targets[] = { "file:///etc/passwd", "FILE:/etc/passwd", "javascript:alert(1)",
            "gopher://127.0.0.1/", "data:text/plain,x" };
        for (const std::string& target : targets) {
            const std::size_t before = m_server.RequestCount();
            m_server.AddResponse(MakeRedirect(302, target));
            EXPECT_EQ(GetCode(m_server.Url("/")), THttpCli::kLocalFailureStatus) << target;
            EXPECT_EQ(m_message.rfind("Redirection to an address of another kind refused: ", 0), 0u)
                << m_message;
            EXPECT_EQ(m_cli.RequestDoneError(), THttpCli::kErrBadRedirection);
            EXPECT_EQ(m_server.RequestCount(), before + 1) << target;
        }
    }

    TEST_F(HttpSafetyTest, HeaderBytesAreBoundedPerResponseAndPerChain)
    {
        const std::string fat(8000, 'a');
        const std::vector<std::string> fatLines(5, "X-Fat: " + fat);
        // Each response stays under its own bound, but the chain does not.
        for (int i = 0; i < 10; ++i) {
            std::vector<std::string> lines = fatLines;
            lines.push_back("Location: /r" + std::to_string(i));
            m_server.AddResponse(MakeResponse("HTTP/1.0 302 Moved", lines, ""));
        }
        EXPECT_EQ(GetCode(m_server.Url("/")), THttpCli::kLocalFailureStatus);
        EXPECT_EQ(m_message, "HTTP header too long");
        EXPECT_LE(m_server.RequestCount(), 7u);

        TLoopbackHttpServer single;
        std::vector<std::string> twice = fatLines;
        twice.insert(twice.end(), fatLines.begin(), fatLines.end());
        single.AddResponse(MakeResponse("HTTP/1.0 200 OK", twice, "body"));
        EXPECT_EQ(GetCode(single.Url("/")), THttpCli::kLocalFailureStatus);
        EXPECT_EQ(m_message, "HTTP header too long");
        EXPECT_EQ(m_body.str(), "");
    }

    TEST_F(HttpSafetyTest, SilentServerTimesOut)
    {
        TScriptedResponse silent;
        silent.KeepOpen = true;
        m_server.AddResponse(silent);
        TScriptedResponse stalls;
        stalls.Chunks = { "HTTP/1.0 200 OK\r\n\r\nsome" };
        stalls.KeepOpen = true;
        m_server.AddResponse(stalls);
        m_cli.SetIdleTimeoutMs(150);
        EXPECT_EQ(GetCode(m_server.Url("/")), THttpCli::kLocalFailureStatus);
        EXPECT_EQ(m_message, "The server did not answer");
        EXPECT_EQ(m_cli.RequestDoneError(), THttpCli::kErrTimeout);
        EXPECT_EQ(GetCode(m_server.Url("/")), THttpCli::kLocalFailureStatus);
        EXPECT_EQ(m_cli.RequestDoneError(), THttpCli::kErrTimeout);
    }

    TEST_F(HttpSafetyTest, HandshakeThatNeverEndsTimesOutAsAConnection)
    {
        // The connection opens, but the server never answers the secure handshake: the connect
        // timeout ends it, well before the idle one.
        TScriptedResponse silent;
        silent.KeepOpen = true;
        m_server.AddResponse(silent);
        m_cli.SetConnectTimeoutMs(150);
        m_cli.SetIdleTimeoutMs(6000);
        EXPECT_EQ(GetCode("https://127.0.0.1:" + m_server.PortText() + "/"), THttpCli::kLocalFailureStatus);
        EXPECT_EQ(m_message, "Connection to 127.0.0.1 timed out");
        EXPECT_EQ(m_cli.RequestDoneError(), THttpCli::kErrTimeout);
    }

    TEST_F(HttpSafetyTest, HostCarriesAPortOtherThanTheDefault)
    {
        m_server.AddResponse(MakeResponse("HTTP/1.0 200 OK", {}, "x"));
        m_server.AddResponse(MakeResponse("HTTP/1.0 200 OK", {}, "x"));
        m_cli.SetProxy("127.0.0.1");
        m_cli.SetProxyPort(m_server.PortText());
        ASSERT_EQ(GetCode("http://wap.invalid:80/a"), 0) << m_message;
        ASSERT_EQ(GetCode("http://wap.invalid:8080/a"), 0) << m_message;
        EXPECT_NE(m_server.Requests().at(0).find("\r\nHost: wap.invalid\r\n"), std::string::npos);
        EXPECT_NE(m_server.Requests().at(1).find("\r\nHost: wap.invalid:8080\r\n"), std::string::npos);
    }

} // namespace
} // namespace pivrel::net
