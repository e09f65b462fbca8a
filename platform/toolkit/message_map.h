// Message maps: a dialog class's table from notifications and messages to
// its member handlers.
//
// A dialog overrides GetMessageMap() and returns a table built once, in map
// order, with the helpers of MapFor<ItsClass>:
//
//   const MessageMap* CTerminalDlg::GetMessageMap() const {
//       using M = MapFor<CTerminalDlg>;
//       static const MessageMap map({
//           M::OnSize(&CTerminalDlg::OnSize),
//           M::OnCommand(BN_CLICKED, IDC_OPEN, &CTerminalDlg::OnOpenClose),
//           M::OnMessage(WM_PORT_DATA, &CTerminalDlg::OnPortData),
//       });
//       return &map;
//   }
//
// Lookup takes the first matching entry, then the base map's (a map may
// chain to its base class's). A message without an entry gets the dialog's
// default handling. Handlers run on the window thread; an exception that
// leaves one is caught by the toolkit and shown in a message box.
//
// Handler shapes: commands void(); OnSize void(unsigned type, int cx, int
// cy) with the client size; OnMessage any result (or void) from (WParam,
// LParam); OnDeviceChange any result from (unsigned event, uintptr_t data);
// OnDestroy and OnPaint void().
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/toolkit/messages.h"

namespace platform::toolkit {

class Dialog;

struct MessageMapEntry {
    unsigned message = 0;  // WM_COMMAND for a notification
    unsigned code = 0;     // notification code (WM_COMMAND only)
    int id = 0;            // control id (WM_COMMAND only)
    std::function<LResult(Dialog&, WParam, LParam)> handler;
    int lastId = 0;  // not 0: a range of command ids, id to lastId
};

class MessageMap {
public:
    explicit MessageMap(std::vector<MessageMapEntry> entries, const MessageMap* base = nullptr)
        : entries_(std::move(entries)), base_(base) {}

    const MessageMapEntry* FindCommand(unsigned code, int id) const;
    const MessageMapEntry* FindMessage(unsigned message) const;

private:
    std::vector<MessageMapEntry> entries_;
    const MessageMap* base_;
};

template <class T>
struct MapFor {
    static MessageMapEntry OnCommand(unsigned code, int id, void (T::*handler)()) {
        return {WM_COMMAND, code, id, [handler](Dialog& d, WParam, LParam) -> LResult {
                    (static_cast<T&>(d).*handler)();
                    return 0;
                }};
    }
    // Menu commands (code 0) id firstId to lastId; the handler gets the id.
    static MessageMapEntry OnCommandRange(int firstId, int lastId, void (T::*handler)(int id)) {
        MessageMapEntry e{WM_COMMAND, 0, firstId, [handler](Dialog& d, WParam w, LParam) -> LResult {
                              (static_cast<T&>(d).*handler)(static_cast<int>(w & 0xFFFF));
                              return 0;
                          }};
        e.lastId = lastId;
        return e;
    }
    template <class R>
    static MessageMapEntry OnMessage(unsigned message, R (T::*handler)(WParam, LParam)) {
        return {message, 0, 0, [handler](Dialog& d, WParam w, LParam l) -> LResult {
                    return Result([&] { return (static_cast<T&>(d).*handler)(w, l); });
                }};
    }
    static MessageMapEntry OnSize(void (T::*handler)(unsigned type, int cx, int cy)) {
        return {WM_SIZE, 0, 0, [handler](Dialog& d, WParam w, LParam l) -> LResult {
                    auto size = static_cast<std::uint32_t>(l);
                    (static_cast<T&>(d).*handler)(static_cast<unsigned>(w),
                                                  static_cast<int>(size & 0xFFFF),
                                                  static_cast<int>(size >> 16));
                    return 0;
                }};
    }
    template <class R>
    static MessageMapEntry OnDeviceChange(R (T::*handler)(unsigned event, std::uintptr_t data)) {
        return {WM_DEVICECHANGE, 0, 0, [handler](Dialog& d, WParam w, LParam l) -> LResult {
                    return Result([&] {
                        return (static_cast<T&>(d).*handler)(static_cast<unsigned>(w),
                                                             static_cast<std::uintptr_t>(l));
                    });
                }};
    }
    static MessageMapEntry OnDestroy(void (T::*handler)()) { return Plain(WM_DESTROY, handler); }
    static MessageMapEntry OnPaint(void (T::*handler)()) { return Plain(WM_PAINT, handler); }

private:
    static MessageMapEntry Plain(unsigned message, void (T::*handler)()) {
        return {message, 0, 0, [handler](Dialog& d, WParam, LParam) -> LResult {
                    (static_cast<T&>(d).*handler)();
                    return 0;
                }};
    }
    template <class F>
    static LResult Result(F&& call) {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            return 0;
        } else {
            return static_cast<LResult>(call());
        }
    }
};

}  // namespace platform::toolkit
