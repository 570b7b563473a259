// SPDX-License-Identifier: MIT
#pragma once

#include "channel/SecretMask.h"

#include <QByteArray>
#include <QString>

#include <netinet/in.h>

// One TCP connection to the text command port of one module, and the buffer
// that holds the last reply. The program uses one instance (commandChannel());
// tests make their own. Not thread-safe: one operation at a time.
class CommandChannel {
public:
    static constexpr int ReplyBufferSize = 2048;
    static constexpr int MaxAddressBytes = 15;  // "255.255.255.255"
    static constexpr int MaxCommandBytes = 255; // a sent line, CR LF included

    CommandChannel();
    ~CommandChannel();
    CommandChannel(const CommandChannel &) = delete;
    CommandChannel &operator=(const CommandChannel &) = delete;

    // 0, or -1 when the address is unusable or no module's, or the connect
    // fails or is not made within timing().connectWait.
    int openConnection(const QString &ipText);
    // Does nothing when no connection is open.
    void closeConnection();
    // Sends the command followed by CR LF in the locale's character set. 0 or -1;
    // a failed send leaves the connection open.
    int sendCommand(const QString &command);
    // waitForData == 1: wait up to the reply time-out first. 0, 1, 9 or -1; every
    // failure closes the connection.
    int receiveReply(int waitForData);

    // Used by the login's probe, which receives once without waiting.
    bool setNonBlocking(bool nonBlocking);

    bool isOpen() const { return connected; }
    // The 2048 reply bytes followed by the always-zero byte.
    const char *replyBuffer() const { return replyData; }
    char *replyBuffer() { return replyData; }
    // The reply up to its first zero byte.
    QByteArray replyText() const;
    void clearReplyBuffer();

private:
    // 0 when data (or an error) is there, 9 after the time-out (closed).
    int waitReadable();
    // Clears the buffer and receives once: 0, 1 (device closed) or -1; failures close.
    int receiveOnce();
    // Diagnostic log of a line, its password masked.
    void logSentLine(const QByteArray &line, bool sendable);

    int commandSocket = -1;
    bool connected = false;
    sockaddr_in deviceAddress{};
    char replyData[ReplyBufferSize + 1]{};
    // Diagnostic log only: the last reply asked for a password, and the
    // passwords sent on this connection.
    bool passwordPromptSeen = false;
    SecretMask sentSecrets;
};

// The program's one command channel.
CommandChannel &commandChannel();
