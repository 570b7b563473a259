#include "channel/CommandChannel.h"
// placeholder: replaced by the channel work
CommandChannel::CommandChannel() = default;
CommandChannel::~CommandChannel() = default;
CommandChannel &commandChannel() { static CommandChannel c; return c; }
