// The find dialog of the receive display: the text to look for, whether it
// is HEX bytes, whether case matters, and the direction. It only asks; the
// search itself runs in the terminal window, in pieces (rx_search.h).
#pragma once

#include "platform/toolkit/dialog.h"
#include "terminal/rx_search.h"

class CFindDlg : public platform::toolkit::Dialog {
public:
    // DoModal's results besides IDCANCEL.
    static constexpr int kFindNext = platform::toolkit::IDOK;
    static constexpr int kFindPrevious = 3;

    CFindDlg(const SearchQuery& query, platform::toolkit::Window* parent);
    const SearchQuery& Query() const { return query_; }

protected:
    void DoDataExchange(platform::toolkit::DataExchange& dx) override;
    const platform::toolkit::MessageMap* GetMessageMap() const override;

private:
    void OnFindPrevious();

    SearchQuery query_;
    int hex_ = 0;
    int matchCase_ = 0;
};
