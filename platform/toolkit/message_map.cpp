/*
 * Finds a message map's handler: entries are searched in map order, the first match wins, and a
 * miss is retried in the base map.
 */
#include "platform/toolkit/message_map.h"

namespace platform::toolkit {

const MessageMapEntry* MessageMap::FindCommand(unsigned code, int id) const {
    const int low = id & 0xFFFF;
    for (const MessageMapEntry& e : entries_) {
        if (e.message != WM_COMMAND || e.code != code) continue;
        // Ids are compared on their low 16 bits; a range entry 100..105 matches id 103, while a
        // single entry matches only its own id.
        const bool match = e.lastId != 0 ? (low >= (e.id & 0xFFFF) && low <= (e.lastId & 0xFFFF))
                                         : (e.id & 0xFFFF) == low;
        if (match) return &e;
    }
    return base_ ? base_->FindCommand(code, id) : nullptr;
}

const MessageMapEntry* MessageMap::FindMessage(unsigned message) const {
    for (const MessageMapEntry& e : entries_)
        if (e.message == message && message != WM_COMMAND) return &e;
    return base_ ? base_->FindMessage(message) : nullptr;
}

}  // namespace platform::toolkit
