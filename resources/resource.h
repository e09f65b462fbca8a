// Identifiers of the dialogs, controls and icons.
#pragma once

inline constexpr int IDD_TERMINAL = 102;
inline constexpr int IDD_EXTEND = 135;

inline constexpr int IDI_MAINFRAME = 128;
inline constexpr int IDI_PORT_OPEN = 131;
inline constexpr int IDI_PORT_CLOSED = 132;

inline constexpr int IDC_RECEIVE = 1002;
inline constexpr int IDC_BAUD = 1009;
inline constexpr int IDC_SETTINGS_GROUP = 1010;
inline constexpr int IDC_DATABITS = 1011;
inline constexpr int IDC_STOPBITS = 1012;
inline constexpr int IDC_PARITY = 1013;
inline constexpr int IDC_BAUD_LABEL = 1014;
inline constexpr int IDC_DATABITS_LABEL = 1015;
inline constexpr int IDC_STOPBITS_LABEL = 1016;
inline constexpr int IDC_PARITY_LABEL = 1017;
inline constexpr int IDC_PORT = 1018;
inline constexpr int IDC_PORT_GROUP = 1024;
inline constexpr int IDC_PORT_LABEL = 1025;
inline constexpr int IDC_OPEN = 1026;
inline constexpr int IDC_SEND_GROUP = 1027;
inline constexpr int IDC_HEX_SEND = 1028;
inline constexpr int IDC_WINDOW_GROUP = 1029;
inline constexpr int IDC_SEND_TEXT = 1030;
inline constexpr int IDC_SEND = 1031;
inline constexpr int IDC_INTERVAL_LABEL = 1032;
inline constexpr int IDC_HEX_SHOW = 1033;
inline constexpr int IDC_AUTO_SEND = 1034;
inline constexpr int IDC_CLEAR_RECEIVE = 1035;
inline constexpr int IDC_AUTO_INTERVAL = 1036;
inline constexpr int IDC_SAVE_WINDOW = 1037;
inline constexpr int IDC_PORT_STATE = 1038;
inline constexpr int IDC_COUNT_LABEL = 1039;
inline constexpr int IDC_AUTO_COUNT = 1040;
inline constexpr int IDC_CLEAR_SEND = 1041;
inline constexpr int IDC_EXTEND = 1076;
