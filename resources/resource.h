// Identifiers of the dialogs, controls and icons.
#pragma once

// These are the dialog ids, matched by the DialogTemplate.id that TerminalTemplate and
// ExtendTemplate set.
inline constexpr int IDD_TERMINAL = 102;
inline constexpr int IDD_EXTEND = 135;

// These icon ids are the keys IconImage looks up.
inline constexpr int IDI_MAINFRAME = 128;
inline constexpr int IDI_PORT_OPEN = 131;
inline constexpr int IDI_PORT_CLOSED = 132;

// Terminal-window controls; each appears once in TerminalTemplate's list.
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

// The extension panel (IDD_EXTEND). Some slot identifiers (1041, 1076) are
// also those of terminal-window controls: ids are unique within a dialog.
inline constexpr int IDC_LOOP_SEND = 1071;
inline constexpr int IDC_LOOP_INTERVAL_LABEL = 1072;
inline constexpr int IDC_LOOP_INTERVAL = 1073;
// IDC_EXT_GROUP is the group box framing the whole panel, 143 x 396 units.
inline constexpr int IDC_EXT_GROUP = 1074;
inline constexpr int IDC_LOOP_INTERVAL_UNIT = 1075;
inline constexpr int IDC_NEWLINE = 1078;
inline constexpr int IDC_FRAME_GAP_LABEL = 1080;
inline constexpr int IDC_FRAME_GAP = 1081;
inline constexpr int IDC_FRAME_GAP_UNIT = 1082;
inline constexpr int IDC_FILE_PATH = 1092;
inline constexpr int IDC_CHOOSE_FILE = 1093;
inline constexpr int IDC_SEND_FILE = 1094;

// The 25 preset slots, in slot order: HEX box, edit, send button.
inline constexpr int kSlotCount = 25;
// These tables are indexed by slot number minus one, so slot 4 is HEX box 1045, edit 1052 and send
// button 1053. The ids follow no fixed step within a row or across rows, so a slot's controls are
// found only through these tables and never by adding to a base. Each table has exactly kSlotCount
// entries; if a list had fewer, the missing entries would be zero. kSlotCount also sizes
// SettingsValues::slots and the More1..More25 keys.
inline constexpr int IDC_SLOT_HEX[kSlotCount] = {
    1041, 1042, 1043, 1044, 1045, 1056, 1059, 1062, 1065, 1068, 1076, 1083, 1086,
    1089, 1110, 1113, 1116, 1119, 1122, 1125, 1128, 1131, 1134, 1137, 1140};
inline constexpr int IDC_SLOT_TEXT[kSlotCount] = {
    1048, 1049, 1050, 1052, 1054, 1057, 1060, 1063, 1066, 1069, 1077, 1084, 1087,
    1090, 1111, 1114, 1117, 1120, 1123, 1126, 1129, 1132, 1135, 1138, 1141};
inline constexpr int IDC_SLOT_SEND[kSlotCount] = {
    1046, 1047, 1051, 1053, 1055, 1058, 1061, 1064, 1067, 1070, 1079, 1085, 1088,
    1091, 1112, 1115, 1118, 1121, 1124, 1127, 1130, 1133, 1136, 1139, 1142};
