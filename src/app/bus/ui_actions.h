#pragma once
// The UI action vocabulary: every command on the signal bus is a triple of an action,
// a channel and a control value. The value of an action is its row in dj::UIActions;
// the keyword names it in skin files, controller mapping files and the keyboard
// shortcut file; the category groups it in the mapping editors; the help text is the
// tool tip and the editor's description (translation context "ActionString").

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <array>

namespace dj {

// Action identifiers 0 to 212, without gaps. The enumerator names are the keywords
// with every character outside A-Z, a-z, 0-9 and "_" replaced by "_".
enum UIActionEnum : qint32 {
    UI_nothing = 0,
    UI_close = 1,
    UI_minimize = 2,
    UI_maximize = 3,
    UI_about = 4,
    UI_browser_updateview = 5,
    UI_browser_additem = 6,
    UI_browser_deleteitem = 7,
    UI_browser_renameitem = 8,
    UI_play = 9,
    UI_play_n_loop = 10,
    UI_pause = 11,
    UI_stop = 12,
    UI_sync = 13,
    UI_play_pause = 14,
    UI_cue_stop = 15,
    UI_cue_play = 16,
    UI_beatlock = 17,
    UI_mix = 18,
    UI_mix_load = 19,
    UI_select = 20,
    UI_master_volume = 21,
    UI_headphone_volume = 22,
    UI_headphone_mix = 23,
    UI_headphone_cue = 24,
    UI_mic_volume = 25,
    UI_mic_start = 26,
    UI_mic_stop = 27,
    UI_mic_start_stop = 28,
    UI_pitch = 29,
    UI_pitch_reset = 30,
    UI_pitch_bend = 31,
    UI_pitch_range = 32,
    UI_crossfader = 33,
    UI_level = 34,
    UI_gain = 35,
    UI_bass = 36,
    UI_kill_bass = 37,
    UI_bassfader = 38,
    UI_medium = 39,
    UI_kill_medium = 40,
    UI_mediumfader = 41,
    UI_high = 42,
    UI_kill_high = 43,
    UI_highfader = 44,
    UI_eq_reset = 45,
    UI_menu = 46,
    UI_settings = 47,
    UI_effect_select = 48,
    UI_loop = 49,
    UI_loop_in = 50,
    UI_loop_out = 51,
    UI_loop_length = 52,
    UI_loop_select = 53,
    UI_loop_shift = 54,
    UI_loop_half = 55,
    UI_loop_double = 56,
    UI_loop_half_double = 57,
    UI_set_cue = 58,
    UI_goto_cue = 59,
    UI_delete_cue = 60,
    UI_song_pos = 61,
    UI_scratch = 62,
    UI_scratch_touchwheel = 63,
    UI_hold = 64,
    UI_nudge = 65,
    UI_skip_beat = 66,
    UI_zoom = 67,
    UI_seek = 68,
    UI_seek_loop = 69,
    UI_edit_bpm = 70,
    UI_adjust_cbg = 71,
    UI_adjust_cbg4 = 72,
    UI_goto_mixpoint = 73,
    UI_set_mixpoint = 74,
    UI_edit_comment = 75,
    UI_panel = 76,
    UI_show_panel = 77,
    UI_hide_panel = 78,
    UI_reset_kv36 = 79,
    UI_lock_panel = 80,
    UI_favorite_folder = 81,
    UI_scan_hd = 82,
    UI_scan_cd = 83,
    UI_delete_cd = 84,
    UI_automix = 85,
    UI_automix_prepare_next = 86,
    UI_automix_config = 87,
    UI_randomize = 88,
    UI_onlynew = 89,
    UI_repeat_playlist = 90,
    UI_load_playlist = 91,
    UI_save_playlist = 92,
    UI_search = 93,
    UI_record = 94,
    UI_record_cut = 95,
    UI_enable_effect = 96,
    UI_disable_effect = 97,
    UI_toggle_effect = 98,
    UI_toggle_effect_bank = 99,
    UI_sample_play = 100,
    UI_sample_play_now = 101,
    UI_sample_loop = 102,
    UI_sample_load = 103,
    UI_sample_save = 104,
    UI_sample_record = 105,
    UI_sample_volume = 106,
    UI_arranger_volume = 107,
    UI_sample_select = 108,
    UI_show_popup_sample_select = 109,
    UI_show_popup_sample_load = 110,
    UI_load = 111,
    UI_key = 112,
    UI_toggle_keylock = 113,
    UI_refresh_ui = 114,
    UI_get_media_info = 115,
    UI_hot_cue = 116,
    UI_set_cue_name = 117,
    UI_set_effect_param1 = 118,
    UI_set_effect_param2 = 119,
    UI_set_effect_param3 = 120,
    UI_set_effect_param4 = 121,
    UI_set_effect_param5 = 122,
    UI_set_limits_param1 = 123,
    UI_set_limits_param2 = 124,
    UI_reset_all_effects = 125,
    UI_reverse = 126,
    UI_unload_deck = 127,
    UI_arranger_start = 128,
    UI_arranger_stop = 129,
    UI_arranger_start_stop = 130,
    UI_arranger_toggle_beat = 131,
    UI_arranger_sample_load = 132,
    UI_arranger_tempo = 133,
    UI_start_analyze_file = 134,
    UI_stop_analyze_file = 135,
    UI_pfl_select = 136,
    UI_crossfader_toggle_source_left = 137,
    UI_crossfader_toggle_source_right = 138,
    UI_database_error = 139,
    UI_browser_error = 140,
    UI_drag2sample = 141,
    UI_resetBPM = 142,
    UI_moveGrid = 143,
    UI_midi_status = 144,
    UI_scratch_mode = 145,
    UI_browser_up_down = 146,
    UI_browser_folder_files = 147,
    UI_browser_load_deck = 148,
    UI_loop_extract = 149,
    UI_loop_extract_single = 150,
    UI_double_bpm = 151,
    UI_divide_bpm = 152,
    UI_modify_bpm = 153,
    UI_track_beat = 154,
    UI_condition_one = 155,
    UI_condition_two = 156,
    UI_condition_three = 157,
    UI_condition_four = 158,
    UI_condition_five = 159,
    UI_condition_six = 160,
    UI_condition_seven = 161,
    UI_condition_eight = 162,
    UI_midi_signal = 163,
    UI_toggle_easy_loop_mode = 164,
    UI_arrow_pressed = 165,
    UI_toggle_crt_arranger_beat = 166,
    UI_database = 167,
    UI_browse_effect = 168,
    UI_browse_effect_1 = 169,
    UI_browse_effect_2 = 170,
    UI_browse_effect_3 = 171,
    UI_browse_effect_4 = 172,
    UI_mouse_detected_bpm = 173,
    UI_browser_displayTracks_number_duration = 174,
    UI_reset_first_beat_notPlaying = 175,
    UI_smart_cue = 176,
    UI_update_all_tracks_tables = 177,
    UI_update_tracks_indexes = 178,
    UI_panel_select_menu = 179,
    UI_extend_browser = 180,
    UI_bank_wetness = 181,
    UI_shift_cue_panel = 182,
    UI_set_recording_volume = 183,
    UI_set_wetness_lmits = 184,
    UI_enable_macro_fx_panel = 185,
    UI_disable_macro_fx_panel = 186,
    UI_toggle_macro_fx_panel = 187,
    UI_set_macro_fx_amount = 188,
    UI_set_pass_filter_amount = 189,
    UI_toggle_pass_filter = 190,
    UI_loop_toggle = 191,
    UI_loop_move_selection = 192,
    UI_toggle_key = 193,
    UI_loading_files = 194,
    UI_scan_files_finished = 195,
    UI_tags_to_read_number = 196,
    UI_browser_load_deck_or_expand = 197,
    UI_browser_toggle_folder_or_files = 198,
    UI_BPM_tap_listen_toggle = 199,
    UI_BPM_tap = 200,
    UI_running_loop_mode = 201,
    UI_deck_record = 202,
    UI_automix_continue = 203,
    UI_file_prelisten = 204,
    UI_sample_renamed = 205,
    UI_record_save_dialog = 206,
    UI_encode_start = 207,
    UI_led_jog = 208,
    UI_magic_fade = 209,
    UI_song_end_time_alert = 210,
    UI_mix_best_song = 211,
    UI_load_best_song = 212,
};

inline constexpr int UIActionCount = 213;

// One row of dj::UIActions.
struct UIActionRow {
    UIActionEnum value;   // equal to the row's position
    qint32 category;      // the value of a row of dj::UIActionCategories
    const char* keyword;  // ASCII, the action's name in files
    const char* help;     // one English line, may hold <b> and <br>
};

extern const std::array<UIActionRow, UIActionCount> UIActions;

// One row of dj::UIActionCategories.
struct UIActionCategoryRow {
    qint32 value;
    const char* name;
};

inline constexpr int UIActionCategoryCount = 14;
extern const std::array<UIActionCategoryRow, UIActionCategoryCount> UIActionCategories;

// The channel carried with every action: 0 the default channel, -1 the active deck,
// 1 and 2 the decks; receivers may give other numbers a meaning of their own.
enum UIChannelIdEnum : qint32 {
    CHANNEL_active = -1,
    CHANNEL_default = 0,
};

// The action whose keyword matches name, ignoring letter case, after every blank and
// double quote has been removed from name; UI_nothing when none does.
UIActionEnum get_action_id_by_name(const QString& name);

// "default" for 0, "active" for -1, otherwise the decimal digits.
QString get_channel_name(int channel);

// -1 for "active", 0 for "default" (any letter case, blanks and double quotes
// removed), otherwise the decimal number; 0 when the text is no number.
UIChannelIdEnum get_channel_id_by_name(const QString& name);

// The keyword of an action as a QString; empty for a value outside the table.
QString get_action_keyword(int action);

// The help text of an action, translated in the context "ActionString".
QString get_action_help(int action);

// The name of a category value; empty for a value outside the table.
QString get_category_name(int category);

// Actions that only the program itself sends (its skin buttons, dialogs and library): a
// controller mapping or a keyboard file that names one is not obeyed, so an imported file
// can never continue automix, rename samples, open the recording dialog, start or delete
// recordings, drive the jog lights, or add, rename or delete a browser's favourites and
// playlists.
inline bool is_internal_only_action(int action)
{
    switch (action) {
    case UI_browser_additem:
    case UI_browser_deleteitem:
    case UI_browser_renameitem:
    case UI_automix_continue:
    case UI_sample_renamed:
    case UI_record_save_dialog:
    case UI_encode_start:
    case UI_led_jog:
        return true;
    default:
        return false;
    }
}

} // namespace dj

Q_DECLARE_METATYPE(dj::UIActionEnum)
