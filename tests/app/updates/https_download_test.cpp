// The HTTPS reader of the update download: bodies by Content-Length and
// chunked, a body cut short, redirects, the certificate checks, the size
// limit and the progress callback, against the local HTTPS server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "app/updates/https_download.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

namespace fs = std::filesystem;
using https::MakeCertificate;
using https::TCertificate;
using https::THttpsServer;
using https::TUse;

std::string ReadFile(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A CA, its server certificate for "localhost", and a file to serve.
class HttpsDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_ = MakeCertificate({"Keystead Test CA", true});
    ca_.WritePem(dir_.File("ca.pem"));
    MakeCertificate({"localhost", false, TUse::Server, {"localhost"}}, &ca_)
        .WritePem(dir_.File("server.pem"), dir_.File("server.key"));
    body_.reserve(300000);
    for (int i = 0; body_.size() < 300000; ++i) body_ += "line " + std::to_string(i) + "\n";
    std::ofstream(dir_.File("body.bin"), std::ios::binary) << body_;
  }
  ks::THttpsOptions Options() const {
    ks::THttpsOptions o;
    o.CAFile = dir_.File("ca.pem");
    o.TimeoutSeconds = 20;
    return o;
  }
  // The error text of a download of Url into "got", which must not exist
  // afterwards; empty when it succeeded.
  std::string Failure(const std::string& Url, const ks::THttpsOptions& Options) {
    const std::string target = dir_.File("got");
    fs::remove(target);
    try {
      ks::HttpsDownload(Url, target, Options);
    } catch (const ks::EHttpsError& e) {
      EXPECT_FALSE(fs::exists(target)) << "a failed download leaves no file";
      return e.what();
    }
    return {};
  }

  TempDir dir_;
  TCertificate ca_;
  std::string body_;
};

TEST_F(HttpsDownloadTest, LengthAndChunkedBodiesArriveWholeWithTheirProgress) {
  THttpsServer server(dir_.File("server.pem"), dir_.File("server.key"));
  server.ServeFile("/file", dir_.File("body.bin"));
  server.ServeChunked("/chunked", dir_.File("body.bin"));
  server.Start();
  struct TCase {
    const char* Path;
    int64_t Expected;
  };
  for (const TCase& c : {TCase{"/file", static_cast<int64_t>(body_.size())}, TCase{"/chunked", -1}}) {
    SCOPED_TRACE(c.Path);
    ks::THttpsOptions o = Options();
    std::vector<int64_t> received;
    o.Progress = [&](int64_t Expected, int64_t Received) {
      EXPECT_EQ(Expected, c.Expected);
      received.push_back(Received);
    };
    EXPECT_EQ(Failure(server.Url(c.Path), o), "");
    EXPECT_EQ(ReadFile(dir_.File("got")), body_);
    EXPECT_EQ(fs::status(dir_.File("got")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received.front(), 0);
    EXPECT_EQ(received.back(), static_cast<int64_t>(body_.size()));
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  }
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/file", "/chunked"}));
}

TEST_F(HttpsDownloadTest, RefusalsLeaveNoFile) {
  THttpsServer server(dir_.File("server.pem"), dir_.File("server.key"));
  server.ServeFile("/file", dir_.File("body.bin"));
  server.ServeCut("/cut", dir_.File("body.bin"), 100000);
  // /r1 → /r2 → … → /r6 → /file: five redirects from /r2, six from /r1.
  for (int i = 1; i <= 6; ++i)
    server.Redirect("/r" + std::to_string(i), i == 6 ? std::string("/file") : "/r" + std::to_string(i + 1));
  server.Start();
  server.Redirect("/plain", "http://localhost:" + std::to_string(server.Port()) + "/file");

  EXPECT_EQ(Failure(server.Url("/r2"), Options()), "") << "five redirects are followed";
  EXPECT_EQ(ReadFile(dir_.File("got")), body_);

  ks::THttpsOptions small = Options();
  small.MaxBodyBytes = body_.size() - 1;
  struct TCase {
    const char* Name;
    std::string Url;
    ks::THttpsOptions Options;
    std::string Error;
  };
  const TCase cases[] = {
      {"a body cut short", server.Url("/cut"), Options(),
       "The connection to the server ended before the whole file was received."},
      {"six redirects", server.Url("/r1"), Options(), "The server redirected too many times."},
      {"a redirect to http:", server.Url("/plain"), Options(), "is not a secure (https:) address"},
      {"an http: address", "http://localhost:" + std::to_string(server.Port()) + "/file", Options(),
       "is not a secure (https:) address"},
      {"a missing file", server.Url("/none"), Options(), "The server answered 404 Not Found."},
      {"a body over the limit", server.Url("/file"), small, "larger than allowed"},
      {"the system's store, which lacks the test CA", server.Url("/file"), ks::THttpsOptions{},
       "was not accepted"},
      {"another host name", "https://127.0.0.1:" + std::to_string(server.Port()) + "/file", Options(),
       "was not accepted"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string error = Failure(c.Url, c.Options);
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
  }
}

TEST_F(HttpsDownloadTest, ACertificateOfAnUnknownCAIsRefused) {
  const TCertificate other = MakeCertificate({"Other CA", true});
  MakeCertificate({"localhost", false, TUse::Server, {"localhost"}}, &other)
      .WritePem(dir_.File("other.pem"), dir_.File("other.key"));
  THttpsServer server(dir_.File("other.pem"), dir_.File("other.key"));
  server.ServeFile("/file", dir_.File("body.bin"));
  server.Start();
  const std::string error = Failure(server.Url("/file"), Options());
  EXPECT_NE(error.find("was not accepted"), std::string::npos) << error;
  EXPECT_TRUE(server.Requests().empty()) << "no request goes out before the server is trusted";
}

// The readers of the response head and of a chunked body, over bytes.
TEST(HttpResponseReader, HeadsAndChunkedBodies) {
  const ks::THttpResponseHead head =
      ks::ParseHttpResponseHead("HTTP/1.1 200 OK\r\nContent-Length:  12 \r\nX-A: b\r\n\r\n");
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.ContentLength, 12);
  EXPECT_EQ(head.Fields.at("x-a"), "b");
  for (const char* bad : {"HTTP/1.1 20 OK\r\n\r\n", "HTTP/2 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nNoColon\r\n\r\n",
                          "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
                          "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", "HTTP/1.1 200 OK\r\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ks::ParseHttpResponseHead(bad), ks::EHttpsError);
  }
  // Fed a byte at a time, with an extension and a trailer.
  const std::string chunked = "5;x=y\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\nT: v\r\n\r\nrest";
  ks::TChunkedBodyReader reader;
  std::string out;
  size_t used = 0;
  while (used < chunked.size() && !reader.Done()) used += reader.Feed(chunked.data() + used, 1, out);
  EXPECT_TRUE(reader.Done());
  EXPECT_EQ(out, "hello world");
  EXPECT_EQ(chunked.substr(used), "rest");
  for (const char* bad : {"z\r\n", "5\r\nhelloX\r\n", "1\n", "fffffffffffffffff\r\n"}) {
    SCOPED_TRACE(bad);
    ks::TChunkedBodyReader r;
    std::string o;
    EXPECT_THROW(r.Feed(bad, std::strlen(bad), o), ks::EHttpsError);
  }
}

}  // namespace
}  // namespace kstest
