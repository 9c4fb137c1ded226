#pragma once
// Identifiers of the audio properties and events that the engine, the decks, the
// samplers, the sequencer, the recorder and the library report on the bus
// (send_audio_property_changed, send_audio_position_changed,
// send_audio_visuals_changed), each with a channel and a QVariant payload.
//
// Channels: a deck's reports use the deck number (1, 2); a sampler slot deck x 1000 +
// slot; a deck's record side deck x 100000; a deck's sequencer deck x 10000 (+ sample).
//
// Several subsystems name one value in their own words; those names are kept as
// aliases of the same value. Values without a name are unused.

#include <QMetaType>
#include <QtGlobal>

namespace dj {

enum AUDIOEnum : qint32 {
    AUDIO_peak_detected = 0,              // a level peak was detected
    AUDIO_peak_scan_started = 1,          // the waveform scan of a track started
    AUDIO_peak_scan_finished = 2,         // the waveform scan of a track finished
    AUDIO_track_length = 4,               // dj::AUDIOLength: length and shared waveform buffers
    AUDIO_song_position = 5,              // the deck's playing position
    AUDIO_song_positions = AUDIO_song_position,
    AUDIO_cue_set = 6,                    // dj::AudioCue: a cue point was set
    AUDIO_cue_removed = 7,                // a cue point was removed (its number)
    AUDIO_cues_after_removal = 8,         // the cue list left after a removal
    AUDIO_cueing = 9,                     // bool: the deck is cueing
    AUDIO_loaded_file = 10,               // QString: the path of the loaded file
    AUDIO_play = 11,                      // the deck started playing
    AUDIO_pause = 12,                     // the deck paused
    AUDIO_stop = 13,                      // the deck stopped
    AUDIO_track_finished = 14,            // the loaded track played to its end
    AUDIO_master_volume = 15,             // dj::AudioProp of the master volume
    AUDIO_deck_volume = 16,               // dj::AudioProp of a deck's volume (linear scale)
    AUDIO_crossfader = 17,                // dj::AudioProp of the crossfader
    AUDIO_band_fader_low = 18,            // dj::AudioProp of the low band fader
    AUDIO_band_fader_mid = 19,            // dj::AudioProp of the middle band fader
    AUDIO_band_fader_high = 20,           // dj::AudioProp of the high band fader
    AUDIO_selected_deck = 21,             // on the selected deck's channel, no payload
    AUDIO_deck_selected = AUDIO_selected_deck,
    AUDIO_media_info = 22,                // dj::AudioMediaInfo of the loaded track
    AUDIO_key = 23,                       // dj::AudioProp of the key (centre-split scale)
    AUDIO_key_lock = 24,                  // bool: key lock on or off
    AUDIO_key_results = 25,               // dj::AUDIOKeyResults of the loaded track
    AUDIO_pitch = 27,                     // dj::AudioProp of the pitch (linear scale)
    AUDIO_stretch_ratio = 28,             // the current stretch ratio
    AUDIO_pitch_reset_start = 29,         // a gradual pitch reset started
    AUDIO_pitch_reset_stop = 30,          // a gradual pitch reset ended
    AUDIO_gain = 31,                      // dj::AudioProp of the deck gain (centre-split)
    AUDIO_eq_low = 32,                    // dj::AudioProp of the low equaliser band (centre-split)
    AUDIO_eq_mid = 33,                    // dj::AudioProp of the middle band (centre-split)
    AUDIO_eq_high = 34,                   // dj::AudioProp of the high band (centre-split)
    AUDIO_kill_low = 35,                  // bool: low band killed
    AUDIO_kill_mid = 36,                  // bool: middle band killed
    AUDIO_kill_high = 37,                 // bool: high band killed
    AUDIO_beats = 39,                     // the beat list of the loaded track
    AUDIO_bpm_results = 40,               // dj::AUDIOBPMResults of the loaded track
    AUDIO_file_media_info = 41,           // dj::AudioMediaInfo of a file that was asked about
    AUDIO_visuals = 43,                   // the waveform data around the playing position
    AUDIO_effects = 44,                   // the effect list of a bank (channel 1 or 2)
    AUDIO_samples = 45,                   // dj::AUDIOSamples: the deck's sample slots
    AUDIO_sample_stopped = 46,            // a sampler slot stopped
    AUDIO_sample_record_timeout = 47,     // a sampler slot's recording ran out of time
    AUDIO_sample_load_failed = 48,        // int: a sampler slot could not load its file
    AUDIO_recording_file = 49,            // dj::AudioRecord: the mix recorder's state and file
    AUDIO_mix_recording = AUDIO_recording_file,
    AUDIO_record_state = AUDIO_recording_file,
    AUDIO_record_status = AUDIO_recording_file,
    AUDIO_recording_state = AUDIO_recording_file,
    AUDIO_loop = 50,                      // dj::AUDIOLoop: the deck's loop
    AUDIO_pitch_range = 51,               // the pitch range in use
    AUDIO_reverse = 52,                   // bool: reverse play on or off
    AUDIO_track_unloaded = 54,            // the deck was unloaded
    AUDIO_headphone_volume = 55,          // dj::AudioProp of the headphone volume
    AUDIO_headphone_mix = 56,             // dj::AudioProp of the headphone mix
    AUDIO_mic_volume = 57,                // dj::AudioProp of the microphone volume
    AUDIO_mic_recording = 58,             // int: the microphone input is on (1) or off (0)
    AUDIO_mic_active = AUDIO_mic_recording,
    AUDIO_mic_on = AUDIO_mic_recording,
    AUDIO_automix_on = 59,                // int: the automix flag
    AUDIO_automix_state = AUDIO_automix_on,
    AUDIO_automix_next_track = 60,        // the next automix track
    AUDIO_automix_point = 61,             // channel 0, deck number in the payload: mix point reached
    AUDIO_end_of_track = 62,              // channel 0, deck number in the payload: track end reached
    AUDIO_automix_progress = 63,          // dj::AudioAnalyzeData with the automix track counts
    AUDIO_arranger_playing = 64,          // bool: a deck's sequencer plays (channel deck x 10000)
    AUDIO_sequencer_playing = AUDIO_arranger_playing,
    // The sequencer's progress after each step: double, the share of the pattern played,
    // or int -1 when it stops. Not to be confused with AUDIO_sequencer_step (the cursor).
    AUDIO_arranger_position = 65,
    AUDIO_arranger_step = AUDIO_arranger_position,
    AUDIO_arranger_pattern = 66,          // dj::AUDIOArrangerSampleConfig: the 16-step pattern of a sample
    AUDIO_sequencer_pattern = AUDIO_arranger_pattern,
    AUDIO_arranger_sample_name = 67,      // QString: base name of a sequencer sample's file
    AUDIO_sequencer_sample_name = AUDIO_arranger_sample_name,
    AUDIO_arranger_volume = 68,           // a sequencer's volume in percent (0 to 100)
    AUDIO_sequencer_volume = AUDIO_arranger_volume,
    AUDIO_analysis_data = 70,             // dj::AudioAnalyzeData: analysis messages and progress
    AUDIO_analysis_message = AUDIO_analysis_data,
    AUDIO_analysis_progress = AUDIO_analysis_data,
    AUDIO_analyze_message = AUDIO_analysis_data,
    AUDIO_pfl_on = 71,                    // bool: pre-listen of a deck on or off
    AUDIO_pfl_deck = AUDIO_pfl_on,
    AUDIO_pfl_select = AUDIO_pfl_on,
    AUDIO_crossfader_left_source = 72,    // bool: the deck feeds the crossfader's left side
    AUDIO_crossfader_source_left = AUDIO_crossfader_left_source,
    AUDIO_crossfader_right_source = 73,   // bool: the deck feeds the crossfader's right side
    AUDIO_crossfader_source_right = AUDIO_crossfader_right_source,
    AUDIO_loop_shift_step = 75,           // the loop shift step (UI value only)
    AUDIO_loop_length_step = 76,          // the loop length step (UI value only)
    AUDIO_jumped_to_cue = 77,             // the deck jumped to a cue point
    AUDIO_scratch_mode = 78,              // int: scratch mode on (1) or off
    AUDIO_browser_up_down = 79,           // the browser's selection moved
    AUDIO_browser_folder_files = 80,      // int: the browser's focus (folders or files)
    AUDIO_browser_focus = AUDIO_browser_folder_files,
    AUDIO_browser_load_deck = 81,         // load the browser's selection into a deck
    AUDIO_beat_index = 82,                // the index of the beat last played
    AUDIO_midi_signal = 91,               // a controller signal was received
    AUDIO_easy_loop_mode = 92,            // bool: easy loop mode on or off
    AUDIO_arranger_selected_step = 93,    // dj::control_value: the step cursor of the editor
    AUDIO_sequencer_step = AUDIO_arranger_selected_step,
    AUDIO_track_played = 94,              // the track counts as played (history, play count)
    AUDIO_beats_in_sync = 95,             // bool: the deck plays in step with the other playing deck
    AUDIO_beat_sync = AUDIO_beats_in_sync,
    AUDIO_deck_in_sync = AUDIO_beats_in_sync,
    AUDIO_pitch_bend = 96,                // the pitch bend in use
    AUDIO_smart_cueing = 97,              // bool: smart cueing on or off
    AUDIO_smart_cue = AUDIO_smart_cueing,
    AUDIO_update_tracks_indexes = 98,     // QString: a library scan's progress text
    AUDIO_scan_progress = AUDIO_update_tracks_indexes,
    AUDIO_show_panel = 99,                // dj::Panel_info: the request text and the visible panels
    AUDIO_panel_info = AUDIO_show_panel,
    AUDIO_panels = AUDIO_show_panel,
    AUDIO_zoom = 100,                     // the waveform zoom
    AUDIO_effect_bank_status = 101,       // bool: an effect bank on or off
    AUDIO_effect_bank_wetness = 102,      // the wetness of an effect bank
    AUDIO_extend_browser = 103,           // the browser was extended or reduced
    AUDIO_cue_panel_shift = 104,          // the cue panel's shift
    AUDIO_recording_volume = 105,         // dj::AudioProp of the recording volume
    AUDIO_effect_param_limit = 106,       // dj::AUDIOEffectLimitInfo: limits of an effect parameter
    AUDIO_effect_wetness_limit = 107,     // dj::AUDIOEffectLimitInfo: limits of a bank's wetness
    AUDIO_wetness_limit = AUDIO_effect_wetness_limit,
    AUDIO_macro_fx_on = 108,              // bool: the macro effect panel on or off
    AUDIO_macro_fx_panel = AUDIO_macro_fx_on,
    AUDIO_macro_fx_amount = 109,          // the macro effect amount
    AUDIO_pass_filter_amount = 110,       // dj::AudioProp of the pass filter amount (display flag set)
    AUDIO_pass_filter_on = 111,           // bool: the pass filter on or off
    AUDIO_deck_mode = 112,                // int: the deck mode (0 player, 1 sampler, 2 sequencer, 3 external)
    AUDIO_loop_selection = 114,           // the selected loop length
    AUDIO_key_knob_on = 115,              // bool: the key knob is active
    AUDIO_scan_files_finished = 116,      // QString: a library scan finished
    AUDIO_scan_finished = AUDIO_scan_files_finished,
    AUDIO_tags_to_read_number = 117,      // QString: the tag reading progress
    AUDIO_tag_reading_progress = AUDIO_tags_to_read_number,
    AUDIO_browser_load_deck_or_expand = 118,     // load into a deck or expand the folder
    AUDIO_browser_toggle_folder_or_files = 119,  // toggle the browser focus
    AUDIO_bpm_tap_listening = 120,        // bool: BPM tap listening on or off
    AUDIO_tapped_bpm = 121,               // the tapped BPM
    AUDIO_running_loop_mode = 122,        // the running loop mode
    AUDIO_deck_recording = 123,           // the deck's rolling record buffer records
    AUDIO_circular_buffer_status = 124,   // dj::AUDIOCircularBufferStatus of the ring buffer
    AUDIO_prelisten_no_file = 125,        // int 1: a pre-listen request without a file
    AUDIO_file_prelisten = AUDIO_prelisten_no_file,
    AUDIO_recording_finished = 127,       // the mix recording ended
    AUDIO_record_finished = AUDIO_recording_finished,
    AUDIO_encode_progress = 129,          // the conversion progress of a recording
    AUDIO_recording_share = 131,          // QString: the encoded file to share
    AUDIO_encode_finished = AUDIO_recording_share,
    AUDIO_magic_fade_on = 132,            // bool: the magic fade runs
    AUDIO_song_end_alert = 133,           // the track nears its end
    AUDIO_mix_best_song = 134,            // int 0: mix the best matching track
    AUDIO_load_best_song = 135,           // int 0: load the best matching track
    AUDIO_sample_file_made = 136,         // dj::AudioSampleFile: a sampler slot made or moved a file for the library
};

} // namespace dj

Q_DECLARE_METATYPE(dj::AUDIOEnum)
