#pragma once

// A server on 127.0.0.1 inside the fuzz target: one connection per input, answered by a
// thread with bytes of the input, so the client's own code path (libcurl included) reads
// them as it reads any server. Nothing leaves the machine.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace albumen::fuzz {

class LoopbackServer {
public:
    LoopbackServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackServer() { ::close(m_listener); }

    int port() const { return m_port; }

    // Accepts one connection (waiting at most two seconds) and hands it to `converse`,
    // which runs on a thread of its own; the connection is closed after it.
    void serve(std::function<void(int socket)> converse)
    {
        m_thread = std::thread([this, converse = std::move(converse)] {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 2000) != 1)
                return;
            const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                return;
            converse(socket);
            ::close(socket);
        });
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Reads what the client sends until `until` was seen, the client stops, or nothing
    // came for the time given.
    static std::string receive(int socket, const std::string& until, int waitMs = 1000)
    {
        std::string seen;
        char buffer[4096];
        while (seen.find(until) == std::string::npos && seen.size() < 65536) {
            pollfd readable{socket, POLLIN, 0};
            if (::poll(&readable, 1, waitMs) != 1)
                break;
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            seen.append(buffer, size_t(n));
        }
        return seen;
    }

    static void send(int socket, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            data += n;
            size -= size_t(n);
        }
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace albumen::fuzz
