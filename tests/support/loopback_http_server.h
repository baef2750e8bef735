#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace me::test {

// One request as it arrived: request line, headers (names lower-cased) and body.
struct RecordedRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    std::string body;

    // The body read as a form: key=value pairs joined by '&', percent-decoded. A key without
    // '=' maps to nullopt, so a test can tell "key" from "key=".
    std::vector<std::pair<std::string, std::optional<std::string>>> formFields() const;
    // The value of the first field with the key; nullopt when missing or sent without '='.
    std::optional<std::string> formField(const std::string& key) const;
};

// A small HTTP/1.1 server on 127.0.0.1 for the upload tests, started and stopped by the test.
// It serves one connection at a time and answers every request the same way.
class LoopbackHttpServer {
public:
    enum class Mode {
        Reply,      // send the given status and body
        NeverReply, // read the request, then keep the connection open without a byte
        Trickle,    // send headers, then one body byte every 50 ms until stopped
        HugeReply,  // send headers and a body of the given size, as fast as the peer reads
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void replyWith(int status, std::string body);
    // Replies with the status, a Location header and a short body.
    void redirectTo(int status, std::string location);
    void neverReply();
    void trickle();
    // With announce false the reply has no length and ends when the server closes.
    void sendHugeReply(std::size_t bytes, bool announce);

    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;
    int port() const { return port_; }

    // Requests seen so far, oldest first.
    std::vector<RecordedRequest> requests() const;
    // Waits up to the given time for the n-th request (1-based) to arrive.
    bool waitForRequests(std::size_t n, int timeoutMs) const;

private:
    void serve();
    void handle(int client);
    bool readRequest(int client, RecordedRequest& request);
    bool sendAll(int client, const char* data, std::size_t size);
    bool sendAll(int client, const std::string& text);
    bool waitUntilStopped(int ms); // true when stopped during the wait
    void waitUntilClosed(int client);

    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Mode mode_ = Mode::Reply;
    int status_ = 200;
    std::string body_;
    std::string location_;
    std::size_t hugeBytes_ = 0;
    bool announce_ = true;
    std::vector<RecordedRequest> requests_;

    std::thread thread_;
};

} // namespace me::test
