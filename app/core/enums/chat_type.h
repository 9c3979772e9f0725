#pragma once

// The kind of a chat-list entry; never sent to the server.
enum class ChatType { direct, groupDirect, channel };
