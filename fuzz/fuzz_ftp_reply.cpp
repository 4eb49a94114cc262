#include "platform/transfer/FtpClient.h"
#include "platform/transfer/TransferError.h"

#include "FuzzSupport.h"
#include "LoopbackSupport.h"

using namespace albumen;

// An FTP server's replies on the control connection: the input's parts are sent one by one,
// the first as the greeting and each further one after a command of the client. The client
// logs in, changes the folder and asks a file's size, as the order upload does before and
// after its transfer; no data connection is opened.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::LoopbackServer server;
    const QList<QByteArray> replies = fuzz::parts(fuzz::bytesOf(data, size), 24);
    server.serve([&replies](int socket) {
        for (const QByteArray& reply : replies) {
            fuzz::LoopbackServer::send(socket, reply.constData(), size_t(reply.size()));
            if (fuzz::LoopbackServer::receive(socket, "\n").empty())
                return;
        }
    });
    transfer::FtpSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = server.port();
    settings.userName = QStringLiteral("user");
    settings.password = QStringLiteral("secret");
    settings.connectTimeoutMs = 2000;
    settings.readTimeoutMs = 1000;
    transfer::FtpClient client(settings);
    try {
        client.connect();
        client.changeDirectory(QStringLiteral("orders"));
        (void)client.size(QStringLiteral("order.zto"));
        (void)client.currentDirectory();
    } catch (const transfer::TransferError&) {
    }
    client.disconnect();
    server.join();
    return 0;
}
