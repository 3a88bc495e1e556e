// Named colours of the interface.
//
// One definition a line: "name = 0xAARRGGBB" (eight hexadecimal digits, alpha first; the "0x" may
// be left out) or "name = other_name", which copies the colour other_name has at that line: a name
// used as a value must be defined above it. Text after "#" or "//" is a comment. A name with the
// prefix "hcm_" is the high-contrast form of the name that follows the prefix.
//
// Values marked "placeholder" are stand-ins until the design is settled (a neutral grey ramp and
// one accent); the others are the interface's own.

// Shades of grey
shade0                     = 0xFF000000
shade02                    = 0xFF101010
shade05                    = 0xFF1A1A1A
shade1      = 0xff1f1f1f
shade15                    = 0xFF232323
shade2                     = 0xFF2D2D2D
shade25                    = 0xFF303030
shade3                     = 0xFF3D3D3D
shade4                     = 0xFF535353
shade41                    = 0xFF606060
shade45                    = 0xFF707070
shade5                     = 0xFF909090
shade6                     = 0xFFB3B3B3
shade7                     = 0xFFD3D3D3
shade8                     = 0xFFE3E3E3
shade85                    = 0xFFF0F0F0
shade9                     = 0xFFFFFFFF

// Transparent, translucent and the not-set red
invisible                  = 0x00000000
trans_dark                 = 0xC0202020
trans_light                = 0x77FFFFFF
not_set_clr                = 0xFFFF0000

// Colour accents
pink                       = 0xFF5B9BD5   // placeholder
rosa                       = 0xFF5B9BD5   // placeholder
purple                     = 0xFF5B9BD5   // placeholder
deep_purple                = 0xFF5B9BD5   // placeholder
lila                       = 0xFF5B9BD5   // placeholder
lila2                      = 0xFF5B9BD5   // placeholder
lila_soft                  = 0xFF989FFA
pinky_red                  = 0xFF5B9BD5   // placeholder
green                      = 0xFF59AA68
green2                     = 0xFF5B9BD5   // placeholder
may_green                  = 0xFF5B9BD5   // placeholder
mint_green                 = 0xFF5B9BD5   // placeholder
bright_green               = 0xFF5B9BD5   // placeholder
alarm_green                = 0xFF5B9BD5   // placeholder
tuerkis                    = 0xFF5B9BD5   // placeholder
orange                     = 0xFFFF922A
orange_dark                = 0xFF5B9BD5   // placeholder
red                        = 0xFFC80028
red_light                  = 0xFF5B9BD5   // placeholder
alarm_red                  = 0xFFFF0000
dialog_red                 = 0xFF5B9BD5   // placeholder
dialog_orange              = 0xFF5B9BD5   // placeholder
india_yellow               = 0xFF5B9BD5   // placeholder
gold                       = 0xFF5B9BD5   // placeholder
bright_yellow              = 0xFF5B9BD5   // placeholder
yellow                     = 0xFF5B9BD5   // placeholder
beige                      = 0xFF5B9BD5   // placeholder
brown                      = 0xFF5B9BD5   // placeholder
blue                       = 0xFF5B9BD5   // placeholder
blue2                      = 0xFF5B9BD5   // placeholder
blue3                      = 0xFF5B9BD5   // placeholder

// Main colours
on_clr                     = shade9
off_clr                    = shade5
acc_1                      = 0xFFFFB076
acc_2                      = 0xFF6CF6E5
acc_3   = lila_soft //  0xffFFB076
path_clr                   = shade6   // placeholder
wt_clr                     = shade6   // placeholder
wt_locked_clr              = shade6   // placeholder
top_on                     = acc_2   // placeholder
fil_on                     = acc_2   // placeholder
out_clr                    = shade6   // placeholder
osc_on                     = acc_2   // placeholder

// Text
text_disabled              = shade4   // placeholder
text_off                   = off_clr
text_normal                = shade7   // placeholder
text_on                    = on_clr
text_selected              = shade7   // placeholder
text_hovered               = shade6

// Presets, setup and scan display
preset_clr                 = shade6   // placeholder
setup_clr                  = shade6   // placeholder
lb_hoover_clr              = acc_2   // placeholder
scan_clr_1                 = 0xFF181818   // placeholder
scan_clr_center            = 0xFF1E1E1E   // placeholder
scan_clr_outside           = 0xFF242424   // placeholder
scan_clr_silent            = 0xFF2A2A2A   // placeholder
tint_clr_0                 = 0xFF303030   // placeholder
tint_clr_1                 = 0xFF363636   // placeholder
tint_clr_2                 = 0xFF3C3C3C   // placeholder
tint_clr_3                 = 0xFF424242   // placeholder
scan_label_clr             = shade7   // placeholder
scale_on                   = acc_2   // placeholder
scale_off                  = shade4   // placeholder

// Backgrounds
top_back                   = 0xFF484848   // placeholder
wt_drop_back               = shade15   // placeholder
top_btn_back               = shade15   // placeholder
osc_back                   = 0xFF4E4E4E   // placeholder
tab_back                   = 0xFF373737
tab_back_non_sel           = 0xFF545454   // placeholder
tab_clr                    = shade6   // placeholder
out_back                   = 0xFF5A5A5A   // placeholder
mod_back                   = 0xFF606060   // placeholder
bot_back                   = 0xFF666666   // placeholder

// Modulation
mod_on                     = acc_2   // placeholder
mod_src_clr                = shade6   // placeholder
mod_diode_clr              = shade6   // placeholder
mod_diode_minus            = shade6   // placeholder
mod_diode_plus             = shade6   // placeholder
mod_tab_ind_on             = acc_2   // placeholder
mod_tab_ind_off            = shade4   // placeholder
main_adsr_clr              = shade6   // placeholder
macro_clr                  = shade6   // placeholder
atv_pie_clr                = shade6   // placeholder
atv_hoovered               = acc_2   // placeholder
atv_zero_clr               = shade6   // placeholder
atv_disabled_clr           = shade4   // placeholder
mod_src_value              = shade6   // placeholder
mod_sel                    = acc_2   // placeholder
mod_normal                 = shade6   // placeholder

// Voice activity
active_voice_clr           = acc_2   // placeholder
inactive_voice_clr         = shade4   // placeholder
semiactive_voice_clr       = acc_2   // placeholder
disabled_voice_clr         = shade4   // placeholder

// Other
wave_drag                  = shade6   // placeholder
lfo_snap_clr               = shade6   // placeholder
frame_clr                  = shade3   // placeholder
edit_frame                 = shade3   // placeholder
fil_clr=acc_2   // placeholder
record_toggle_gray         = shade4   // placeholder
pause_toggle_on            = acc_2   // placeholder
pause_toggle_blink_off     = shade4   // placeholder
pause_toggle_blink_on      = acc_2   // placeholder
pause_mod_hdr_back_clr     = shade15   // placeholder
dialog_green               = green   // placeholder
gradient_top               = 0xFF6C6C6C   // placeholder
decomp_cancel              = shade6   // placeholder
decomp_progress            = shade6   // placeholder
swap_clr                   = shade6   // placeholder
cap_inactive               = shade4   // placeholder
save_preset_label          = shade7   // placeholder
led_on_clr                 = acc_2   // placeholder
led_shine_clr              = shade6   // placeholder
juno_1                     = 0xFF727272   // placeholder
juno_2                     = 0xFF787878   // placeholder
juno_3                     = 0xFF7E7E7E   // placeholder
clip_0_clr                 = shade6   // placeholder
clip_1_clr                 = shade6   // placeholder
clip_2_clr                 = shade6   // placeholder
burger_normal              = shade6   // placeholder
burger_hoovered            = acc_2   // placeholder
burger_clicked             = acc_2   // placeholder

// Save and preset dialogs
empty_filter_slot          = shade6   // placeholder
text_search_on             = shade7   // placeholder
text_search_off            = shade4   // placeholder
browse_acc                 = acc_2   // placeholder
tags_acc                   = acc_2   // placeholder
filter_label               = shade7   // placeholder
tutorial_clr               = shade6   // placeholder

// Module (block) accents
fx_clr                     = shade6   // placeholder
fx_accent_clr              = acc_2   // placeholder
block_back                 = shade15   // placeholder
block_acc                  = acc_2   // placeholder
block_left_acc             = acc_2   // placeholder
block_right_acc            = acc_2   // placeholder
mod_block_acc              = acc_2   // placeholder
block_disabled_frame_clr   = shade4   // placeholder
block_name                 = shade7   // placeholder
midi_block_acc             = acc_2   // placeholder
preset_name_alert_frame    = shade3   // placeholder
preset_name_alert_info     = shade7   // placeholder
preset_name_alert_editor   = shade7   // placeholder
block_clip_clr             = red
fav_icon                   = shade6   // placeholder
fav_icon_off               = shade4   // placeholder
hcm_patch_back             = shade2
active_tag                 = acc_2   // placeholder
inactive_tag               = shade4   // placeholder
overwrite                  = shade6   // placeholder
versionize                 = shade6   // placeholder
tooltip                    = shade7   // placeholder
panic                      = shade6   // placeholder
save_alert                 = shade6   // placeholder
grayed_out_label           = shade4   // placeholder

// Modulation-curve editor
mseg_line_clr              = shade3   // placeholder
mseg_area_clr              = shade6   // placeholder
mseg_dot_clr               = shade6   // placeholder
mseg_crv_dot_clr           = shade6   // placeholder
mseg_zero_line_clr         = shade3   // placeholder
mseg_snap_line_clr         = shade3   // placeholder
mseg_pos_dot_clr           = shade6   // placeholder
mseg_retrig_forced_on      = acc_2   // placeholder
save_new_name              = shade7   // placeholder
preset_tag_label           = shade7   // placeholder
preset_tag_label_frame     = shade3   // placeholder
preset_tag_item            = shade6   // placeholder
preset_tag_item_selected   = acc_2   // placeholder
preset_tag_item_frame      = shade3   // placeholder
preset_tag_item_hoover     = acc_2   // placeholder
preset_item                = shade6   // placeholder
preset_item_selected       = acc_2   // placeholder
preset_item_hoover         = acc_2   // placeholder
preset_widget_scrollbar    = shade3   // placeholder

// Cable view
cable_view_default         = shade6   // placeholder
cable_view_line            = shade3   // placeholder
cable_view_source          = shade6   // placeholder
cable_view_target          = shade6   // placeholder
cable_view_count           = shade6   // placeholder

// Symbols, choices, settings, sliders, remove cross, selection indicator, panel, pop-up menus, alert box and table header
symb_disabled              = shade4   // placeholder
symb_off                   = shade4   // placeholder
symb_normal                = shade6   // placeholder
symb_on                    = acc_2   // placeholder
symb_hoover                = acc_2   // placeholder
dot_on_clr                 = acc_2   // placeholder
dot_off_clr                = shade4   // placeholder
choice_on                  = acc_2   // placeholder
slider_back_clr            = shade15   // placeholder
slider_selected            = acc_2   // placeholder
slider_selected_off        = shade4   // placeholder
slider_selected_text       = shade7   // placeholder
slider_normal_text         = shade7   // placeholder
bar_slider_val             = shade6   // placeholder
bar_slider_back            = shade15   // placeholder
bar_slider_grab            = acc_2   // placeholder
iris_pos_ring_clr          = shade6   // placeholder
remove_cross_active        = acc_2   // placeholder
remove_cross_hoovered      = acc_2   // placeholder
remove_cross_clicked       = acc_2   // placeholder
sel_indicator_default      = acc_2   // placeholder
slider_sel_indicator       = acc_2   // placeholder
mod_sel_indicator          = acc_2   // placeholder
panel_back_clr             = 0xFF000000
resize_grab_light          = shade5
resize_grab_dark           = shade2
popup_back_clr             = shade15   // placeholder
popup_back_highlighted     = shade3   // placeholder
popup_text_normal          = shade7   // placeholder
popup_text_highlighted     = shade85   // placeholder
popup_tick_clr             = acc_2   // placeholder
popup_tick_inactive        = shade4   // placeholder
popup_tick_off             = shade4   // placeholder
popup_header               = shade6   // placeholder
popup_header_line          = shade3   // placeholder
popup_img_sel_frame        = acc_2   // placeholder
popup_frame_clr            = shade3   // placeholder
alert_icon_clr             = acc_2   // placeholder
table_arrow                = shade6   // placeholder

// Sequencer
seq_step_clr_on            = acc_2   // placeholder
seq_step_clr_off           = shade4   // placeholder
seq_gate_bar_clr_off       = shade4   // placeholder
seq_gate_bar_clr_on        = acc_2   // placeholder
seq_gate_grab_clr_off      = shade4   // placeholder
seq_gate_grab_clr_on       = acc_2   // placeholder
seq_prob_clr_off           = shade4   // placeholder
seq_prob_clr_on            = acc_2   // placeholder
seq_prob_grab_clr_off      = shade4   // placeholder
seq_prob_grab_clr_on       = acc_2   // placeholder
seq_vel_grab_clr_off       = shade4   // placeholder
seq_vel_grab_clr_on        = acc_2   // placeholder
seq_vel_orb_clr_on         = acc_2   // placeholder
seq_vel_orb_clr_off        = shade4   // placeholder
seq_vel_orb_diff_clr_on    = acc_2   // placeholder
seq_vel_orb_diff_clr_off   = shade4   // placeholder
seq_step_crt_on_clr        = acc_2   // placeholder
seq_step_crt_off_clr       = shade4   // placeholder
seq_step_back_clr          = shade15   // placeholder
seq_step_frame_clr         = shade3   // placeholder
seq_step_trans_bar_clr     = shade6   // placeholder
seq_step_bar_back_active   = shade15   // placeholder
seq_step_bar_back_inactive = shade15   // placeholder
seq_step_bar_active        = acc_2   // placeholder
seq_step_bar_inactive      = shade4   // placeholder
seq_step_grab_active       = acc_2   // placeholder
seq_step_grab_inactive     = shade4   // placeholder
