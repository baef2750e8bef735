/*
 * Plays a scripted HTTP server on the loopback interface, so tests can see what a client sent and
 * how it copes with redirects, silence, and slow or huge replies. The constructor opens the port
 * and starts one thread, which accepts a connection, reads a request, records it, answers in the
 * current mode and closes. Test threads set the mode and read the records under the same mutex. A
 * stop pipe wakes the waits without a timeout, and the short polls check it or stopping_, so the
 * destructor can join the thread.
 */
#include "loopback_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace me::test {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here, since first would be npos in the substr below.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%'. "%41" becomes "A" (4 * 16 + 1 = 65), while
        // a cut-off "%4" or a bad "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

std::string statusLine(int status) {
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Status") + "\r\n";
}

} // namespace

std::vector<std::pair<std::string, std::optional<std::string>>>
RecordedRequest::formFields() const {
    std::vector<std::pair<std::string, std::optional<std::string>>> fields;
    std::size_t start = 0;
    // The <= lets a trailing '&' yield one last empty field. For "a=1&b" the parts start at 0 and
    // 4, then start becomes 6, past the size of 5, and the loop ends. An empty body gives no
    // fields.
    while (start <= body.size() && !body.empty()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string part = body.substr(start, end - start);
        const std::size_t equals = part.find('=');
        if (equals == std::string::npos)
            fields.emplace_back(percentDecode(part), std::nullopt);
        else
            fields.emplace_back(percentDecode(part.substr(0, equals)),
                                percentDecode(part.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

std::optional<std::string> RecordedRequest::formField(const std::string& key) const {
    for (auto& [name, value] : formFields())
        if (name == key)
            return value;
    return std::nullopt;
}

LoopbackHttpServer::LoopbackHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the test server's sockets");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // Started last, because serve uses the listener and the pipe. Clients can connect as soon as
    // the constructor returns, since listen has already run.
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stopping_ = true;
    const char byte = 0;
    // The byte wakes a poll that has no timeout. The join must come before the descriptors are
    // closed, as the thread still uses them.
    [[maybe_unused]] const auto written = ::write(stopPipe_[1], &byte, 1);
    thread_.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void LoopbackHttpServer::replyWith(int status, std::string body) {
    const std::lock_guard lock(mutex_);
    mode_ = Mode::Reply;
    status_ = status;
    body_ = std::move(body);
    // Drops the target of an earlier redirectTo, or handle would still send a Location header.
    location_.clear();
}

void LoopbackHttpServer::redirectTo(int status, std::string location) {
    const std::lock_guard lock(mutex_);
    mode_ = Mode::Reply;
    status_ = status;
    body_ = "moved";
    location_ = std::move(location);
}

void LoopbackHttpServer::neverReply() {
    const std::lock_guard lock(mutex_);
    mode_ = Mode::NeverReply;
}

void LoopbackHttpServer::trickle() {
    const std::lock_guard lock(mutex_);
    mode_ = Mode::Trickle;
}

void LoopbackHttpServer::sendHugeReply(std::size_t bytes, bool announce) {
    const std::lock_guard lock(mutex_);
    mode_ = Mode::HugeReply;
    hugeBytes_ = bytes;
    announce_ = announce;
}

std::string LoopbackHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackHttpServer::waitForRequests(std::size_t n, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so requests that came earlier count. False means
    // the time ran out.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= n; });
}

bool LoopbackHttpServer::sendAll(int client, const char* data, std::size_t size) {
    while (size > 0) {
        pollfd out{client, POLLOUT, 0};
        if (stopping_)
            return false;
        // The 100 ms limit brings the loop back to the stopping_ check when the peer does not
        // read.
        if (::poll(&out, 1, 100) <= 0)
            continue;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process. A send may take part of the data, so the loop goes on
        // from there.
        const ssize_t sent = ::send(client, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false; // the client gave up
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

bool LoopbackHttpServer::sendAll(int client, const std::string& text) {
    return sendAll(client, text.data(), text.size());
}

bool LoopbackHttpServer::waitUntilStopped(int ms) {
    pollfd stop{stopPipe_[0], POLLIN, 0};
    // Nothing reads the byte out of the pipe, so it stays readable and each later wait returns at
    // once. With ms 0 this is a plain check.
    return ::poll(&stop, 1, ms) > 0 || stopping_;
}

void LoopbackHttpServer::waitUntilClosed(int client) {
    char byte;
    for (;;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        // Bytes that still arrive are read and dropped. recv gives 0 once the client closes, or a
        // negative value on an error.
        if (fds[0].revents && ::recv(client, &byte, 1, 0) <= 0)
            return;
    }
}

void LoopbackHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) || stopping_)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        handle(client);
        ::close(client);
    }
}

bool LoopbackHttpServer::readRequest(int client, RecordedRequest& request) {
    std::string data;
    std::size_t headerEnd = std::string::npos;
    char buffer[4096];
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHeaderBytes || waitUntilStopped(0))
            return false;
        pollfd in{client, POLLIN, 0};
        if (::poll(&in, 1, 100) <= 0)
            continue;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        data.append(buffer, std::size_t(got));
    }

    std::size_t lineStart = 0;
    for (bool first = true; lineStart < headerEnd; first = false) {
        const std::size_t lineEnd = data.find("\r\n", lineStart);
        const std::string line = data.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            const std::size_t space = line.find(' ');
            request.method = line.substr(0, space);
            // In "POST /a HTTP/1.1" the spaces are at 4 and 7, so the target is the 2 characters
            // from 5.
            request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
        } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
            request.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        }
    }

    // The reads above may already have taken part of the body. The loop below fetches the rest, up
    // to Content-Length; without that header nothing more is read.
    request.body = data.substr(headerEnd + 4);
    const auto length = request.headers.find("content-length");
    const std::size_t wanted = length == request.headers.end() ? 0 : std::stoul(length->second);
    while (request.body.size() < wanted) {
        if (waitUntilStopped(0))
            return false;
        pollfd in{client, POLLIN, 0};
        if (::poll(&in, 1, 100) <= 0)
            continue;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        request.body.append(buffer, std::size_t(got));
    }
    return true;
}

void LoopbackHttpServer::handle(int client) {
    RecordedRequest request;
    if (!readRequest(client, request))
        return;

    Mode mode;
    int status;
    std::string body;
    std::string location;
    std::size_t hugeBytes;
    bool announce;
    {
        // Recording comes before the reply, so a client that has its answer can count on
        // requests() listing it. The settings are copied to keep the lock free during slow sends,
        // and a mode change applies from the next recorded request.
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        mode = mode_;
        status = status_;
        body = body_;
        location = location_.empty() ? std::string() : "Location: " + location_ + "\r\n";
        hugeBytes = hugeBytes_;
        announce = announce_;
    }
    arrived_.notify_all();

    switch (mode) {
    case Mode::Reply:
        sendAll(client, statusLine(status) + location +
                            "Content-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        return;
    case Mode::NeverReply:
        waitUntilClosed(client);
        return;
    case Mode::Trickle:
        if (!sendAll(client, statusLine(200) + "Content-Type: application/json\r\n"
                                               "Connection: close\r\n\r\n{"))
            return;
        // The wait sets the pace of one space every 50 ms. The JSON object opened above is never
        // closed.
        while (!waitUntilStopped(50))
            if (!sendAll(client, " "))
                return;
        return;
    case Mode::HugeReply: {
        // Without a length the client learns the end of the body from serve closing the
        // connection.
        const std::string length = announce ? "Content-Length: " + std::to_string(hugeBytes)
                                            : std::string("Connection: close");
        if (!sendAll(client,
                     statusLine(200) + "Content-Type: application/json\r\n" + length + "\r\n\r\n"))
            return;
        const std::string block(64 * 1024, ' ');
        // 100000 bytes go out as blocks of 65536 and 34464.
        for (std::size_t left = hugeBytes; left > 0;) {
            const std::size_t now = std::min(left, block.size());
            if (!sendAll(client, block.data(), now))
                return;
            left -= now;
        }
        return;
    }
    }
}

} // namespace me::test
