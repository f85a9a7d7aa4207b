// The body as sent is read back by an independent multipart parser (the loopback HTTP server).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "shell/http/MultipartFormData.h"

namespace {

struct ReceivedPart {
    std::string filename;
    std::string contentType;
    std::string content;
};

class LoopbackFormServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            // Written on the server's thread, read on the test's: the answer arriving over the
            // socket orders the two, but only a lock says so to the thread sanitizer.
            const std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& [name, part] : req.files) parts_[name] = {part.filename, part.content_type, part.content};
            multipart_ = req.is_multipart_form_data();
            res.set_content("ok", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (long spin = 0; !server_.is_running() && spin < 100000000; ++spin) std::this_thread::yield();
        ASSERT_TRUE(server_.is_running());
    }
    void TearDown() override {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, ReceivedPart> parts_;
    bool multipart_ = false;
};

TEST_F(LoopbackFormServer, ServerReadsEveryPartOfTheBody) {
    Framework::MultipartFormData form;
    // Binary content holding CR LF and "--" must survive intact.
    const std::string binary = std::string("\r\n--\0\xff\r\n", 8) + "--" + form.Boundary().substr(0, 8);
    form.AddParameter("user", "小明")
        .AddParameter("count", "3")
        .AddFileObject("photo", "user_icon.png", engine::ToBytes(binary), "image/png")
        .AddFileObject("raw", "raw.bin", engine::ToBytes("abc"), "");
    const engine::Bytes body = form.GetSendBody();

    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post("/form", std::string(body.begin(), body.end()), "multipart/form-data;boundary=" + form.Boundary());
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    const std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_TRUE(multipart_);
    ASSERT_EQ(parts_.size(), 4u);
    EXPECT_EQ(parts_["user"].content, "小明");
    EXPECT_EQ(parts_["count"].content, "3");
    EXPECT_EQ(parts_["photo"].filename, "user_icon.png");
    EXPECT_EQ(parts_["photo"].contentType, "image/png");
    EXPECT_EQ(parts_["photo"].content, binary);
    EXPECT_EQ(parts_["raw"].contentType, "application/octet-stream");
    EXPECT_EQ(parts_["raw"].content, "abc");
}

}  // namespace
