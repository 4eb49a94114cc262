#include "platform/transfer/HttpClient.h"
#include "platform/transfer/TransferError.h"

#include "FuzzSupport.h"
#include "LoopbackSupport.h"

#include <sys/socket.h>

using namespace albumen;

// An HTTP server's whole answer, status line, headers and body, read by the program's HTTP
// client from a server on loopback, as the update check, the transfer script's confirmation
// and the web page read theirs. Redirects are not followed here: they could lead off this
// machine. (The update target reads the bodies themselves.)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::LoopbackServer server;
    server.serve([data, size](int socket) {
        fuzz::LoopbackServer::receive(socket, "\r\n\r\n");
        fuzz::LoopbackServer::send(socket, reinterpret_cast<const char*>(data), size);
        ::shutdown(socket, SHUT_WR);
        fuzz::LoopbackServer::receive(socket, std::string(1, '\0'), 200);
    });
    transfer::HttpSettings settings;
    settings.timeoutMs = 3000;
    transfer::HttpClient client(settings);
    try {
        const transfer::HttpAnswer answer
            = client.fetch(QStringLiteral("http://127.0.0.1:%1/check?x=1").arg(server.port()));
        const long status = client.lastStatus();
        const bool confirmed = status >= 200 && status < 300
            && QString::fromUtf8(answer.body).trimmed() == QLatin1String("ok");
        (void)confirmed;
        (void)answer.contentType;
    } catch (const transfer::TransferError&) {
    }
    server.join();
    return 0;
}
