// Named colours of the interface.
//
// One definition a line: "name = 0xAARRGGBB" (eight hexadecimal digits, alpha first; the "0x" may
// be left out) or "name = other_name", which copies the colour other_name has at that line: a name
// used as a value must be defined above it. Text after "#" or "//" is a comment. A name with the
// prefix "hcm_" is the high-contrast form of the name that follows the prefix.
//
// The palette: graphite surfaces, a neutral grey ramp for lines and text, and one accent, the aqua
// of acc_2, for what is on, selected, hovered or focused. Signals keep their own hues: red for
// clipping and alarms, orange for warnings and unsaved changes, green for a drop that will be taken.
// Lavender (acc_3) marks modulation, peach (acc_1) the names the user gives. docs/design.md gives
// each colour's role and the text and icon colours with the backgrounds they are drawn on.

// Shades of grey: the neutral ramp every surface, line and text is built from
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

// Colour accents: the hues the names below draw from. The interface's one accent is acc_2 (aqua);
// the others are signals (red, orange, green) or the tints of a family (modulation lavender,
// the user's own names in peach).
pink                       = 0xFFF07AB4
rosa                       = 0xFFF2A7C8
purple                     = 0xFFA070E0
deep_purple                = 0xFF4B3A7A
lila                       = 0xFFB9A8FF
lila2                      = 0xFF7F76D6
lila_soft                  = 0xFF989FFA
pinky_red                  = 0xFFF0607C
green                      = 0xFF59AA68
green2                     = 0xFF7CC48A
may_green                  = 0xFFA8D86A
mint_green                 = 0xFF8FE3C0
bright_green               = 0xFF4BE37A
alarm_green                = 0xFF00E060
tuerkis                    = 0xFF2E9C92
orange                     = 0xFFFF922A
orange_dark                = 0xFFC8661A
red                        = 0xFFC80028
red_light                  = 0xFFF0566A
alarm_red                  = 0xFFFF0000
dialog_red                 = 0xFFF04A5E
dialog_orange              = 0xFFF0A040
india_yellow               = 0xFFE8A92E
gold                       = 0xFFD8B454
bright_yellow              = 0xFFFFE45C
yellow                     = 0xFFF2D24A
beige                      = 0xFFD9C9A8
brown                      = 0xFF8A6444
blue                       = 0xFF5AA8F0
blue2                      = 0xFF3C7CD0
blue3                      = 0xFF9CCBF5

// Main colours
on_clr                     = shade9
off_clr                    = shade5
acc_1                      = 0xFFFFB076
acc_2                      = 0xFF6CF6E5
acc_3   = lila_soft //  0xffFFB076
path_clr                   = acc_3
wt_clr                     = acc_2
wt_locked_clr              = orange
top_on                     = acc_2
fil_on                     = acc_2
out_clr                    = shade7
osc_on                     = acc_2

// Text
text_disabled              = shade45
text_off                   = shade6
text_normal                = shade7
text_on                    = on_clr
text_selected              = acc_2
text_hovered               = shade7

// Presets, setup and scan display
preset_clr                 = acc_1
setup_clr                  = acc_1
lb_hoover_clr              = shade9
lb_select_clr              = acc_2
// The scan trails: a loud voice's dots pale yellow, a quiet voice's orange-red, each fading to
// a fully transparent orange at its rim; OpenGL draws its loud voices' dots in the same colour.
scan_clr_1                 = 0xFFFFE680
scan_clr_center            = scan_clr_1
scan_clr_outside           = 0x00FF8C00
scan_clr_silent            = 0xFFFF4F1F
tint_clr_0                 = 0xFF6CF6E5
tint_clr_1                 = 0xFF989FFA
tint_clr_2                 = 0xFFFFB076
tint_clr_3                 = 0xFF7CC48A
scan_label_clr             = shade7
scale_on                   = acc_2
scale_off                  = shade5

// Backgrounds: graphite surfaces with a cool cast, darkest at the edges of the window
top_back                   = 0xFF14171A
wt_drop_back               = shade02
top_btn_back               = shade15
osc_back                   = 0xFF181B1F
tab_back                   = 0xFF373737
tab_back_non_sel           = 0xFF23272B
tab_clr                    = shade7
out_back                   = 0xFF181B1F
mod_back                   = 0xFF1D2125
bot_back                   = 0xFF0F1113

// Modulation: lavender marks what modulates
mod_on                     = acc_3
mod_src_clr                = acc_3
mod_diode_clr              = shade6
mod_diode_minus            = acc_1
mod_diode_plus             = acc_3
mod_tab_ind_on             = acc_2
mod_tab_ind_off            = shade3
main_adsr_clr              = acc_2
macro_clr                  = acc_3
atv_pie_clr                = acc_3
atv_hoovered               = lila
atv_zero_clr               = shade45
atv_disabled_clr           = shade3
mod_src_value              = acc_3
mod_sel                    = acc_2
mod_normal                 = shade6

// Voice activity
active_voice_clr           = acc_2
inactive_voice_clr         = shade3
semiactive_voice_clr       = tuerkis
disabled_voice_clr         = shade2

// Other
wave_drag                  = shade6
lfo_snap_clr               = text_normal
frame_clr                  = shade3
edit_frame                 = acc_2
fil_clr=acc_2
record_toggle_gray         = shade45
pause_toggle_on            = shade6
pause_toggle_blink_off     = shade3
pause_toggle_blink_on      = acc_2
pause_mod_hdr_back_clr     = shade2
dialog_green               = green
gradient_top               = 0xFF22272C
decomp_cancel              = dialog_red
decomp_progress            = acc_2
swap_clr                   = acc_1
cap_inactive               = shade45
save_preset_label          = shade7
led_on_clr                 = acc_2
led_shine_clr              = shade9
juno_1                     = 0xFF2E9C92
juno_2                     = 0xFF4FCFC1
juno_3                     = 0xFF9AF8EC
clip_0_clr                 = shade3
clip_1_clr                 = orange
clip_2_clr                 = alarm_red
burger_normal              = shade6
burger_hoovered            = shade9
burger_clicked             = acc_2

// Save and preset dialogs
empty_filter_slot          = shade45
text_search_on             = shade9
text_search_off            = shade5
browse_acc                 = acc_2
tags_acc                   = acc_1
filter_label               = shade6
tutorial_clr               = acc_1

// Module (block) accents
fx_clr                     = shade7
fx_accent_clr              = acc_2
block_back                 = mod_back
block_acc                  = acc_2
block_left_acc             = acc_2
block_right_acc            = acc_3
mod_block_acc              = acc_3
block_disabled_frame_clr   = shade3
block_name                 = shade7
midi_block_acc             = acc_1
block_switch_off           = shade5
block_bar_back             = shade2
orbit_shadow               = 0xFF2B3739
mod_item_back              = shade15
preset_name_alert_frame    = acc_2
preset_name_alert_info     = shade6
preset_name_alert_editor   = shade9
block_clip_clr             = red_light
fav_icon                   = pinky_red
fav_icon_off               = shade5
hcm_patch_back             = shade2
active_tag                 = acc_1
inactive_tag               = shade5
overwrite                  = orange
versionize                 = acc_2
tooltip                    = shade7
panic                      = dialog_red
save_alert                 = orange
grayed_out_label           = shade7

// Modulation-curve editor
mseg_line_clr              = acc_2
mseg_area_clr              = tuerkis
mseg_dot_clr               = shade9
mseg_crv_dot_clr           = acc_1
mseg_zero_line_clr         = shade3
mseg_snap_line_clr         = shade2
mseg_pos_dot_clr           = acc_1
mseg_retrig_forced_on      = orange
save_new_name              = acc_1
preset_tag_label           = shade6
preset_tag_label_frame     = shade3
preset_tag_item            = shade6
preset_tag_item_selected   = acc_1
preset_tag_item_frame      = shade0
preset_tag_item_hoover     = shade9
preset_item                = shade6
preset_item_selected       = acc_2
preset_item_hoover         = shade9
preset_widget_scrollbar    = shade4

// Cable view
cable_view_default         = shade5
cable_view_line            = acc_3
cable_view_source          = acc_1
cable_view_target          = acc_2
cable_view_count           = shade9

// Symbols, choices, settings, sliders, remove cross, selection indicator, panel, pop-up menus, alert box and table header
symb_disabled              = shade45
symb_off                   = shade5
symb_normal                = shade6
symb_on                    = acc_2
symb_hoover                = shade9
dot_on_clr                 = acc_2
dot_off_clr                = shade4
choice_on                  = acc_2
slider_back_clr            = shade2
slider_selected            = acc_2
slider_selected_off        = shade45
slider_selected_text       = shade9
slider_normal_text         = shade7
bar_slider_val             = acc_2
bar_slider_back            = shade2
bar_slider_grab            = shade9
iris_pos_ring_clr          = acc_2
remove_cross_active        = shade5
remove_cross_hoovered      = dialog_red
remove_cross_clicked       = alarm_red
sel_indicator_default      = acc_2
slider_sel_indicator       = acc_2
mod_sel_indicator          = acc_3
panel_back_clr             = 0xFF000000
resize_grab_light          = shade5
resize_grab_dark           = shade2
popup_back_clr             = shade1
popup_back_highlighted     = shade3
popup_text_normal          = shade7
popup_text_highlighted     = shade9
popup_tick_clr             = acc_2
popup_tick_inactive        = shade45
popup_tick_off             = shade4
popup_header               = acc_2
popup_header_line          = shade3
popup_img_sel_frame        = acc_2
popup_frame_clr            = shade3
alert_icon_clr             = orange
table_arrow                = shade6

// Sequencer
seq_step_clr_on            = acc_2
seq_step_clr_off           = shade3
seq_gate_bar_clr_off       = shade3
seq_gate_bar_clr_on        = acc_2
seq_gate_grab_clr_off      = shade5
seq_gate_grab_clr_on       = shade9
seq_prob_clr_off           = shade3
seq_prob_clr_on            = acc_3
seq_prob_grab_clr_off      = shade5
seq_prob_grab_clr_on       = shade9
seq_vel_grab_clr_off       = shade5
seq_vel_grab_clr_on        = shade9
seq_vel_orb_clr_on         = acc_1
seq_vel_orb_clr_off        = shade4
seq_vel_orb_diff_clr_on    = orange
seq_vel_orb_diff_clr_off   = shade3
seq_step_crt_on_clr        = shade9
seq_step_crt_off_clr       = shade45
seq_step_back_clr          = shade1
seq_step_frame_clr         = shade2
seq_step_trans_bar_clr     = acc_1
seq_step_bar_back_active   = shade2
seq_step_bar_back_inactive = shade15
seq_step_bar_active        = acc_2
seq_step_bar_inactive      = shade45
seq_step_grab_active       = shade9
seq_step_grab_inactive     = shade5

// High-contrast forms: what high-contrast mode draws in place of the name after the prefix.
// Surfaces go to black, quiet greys and off states come up towards white.
hcm_top_back               = shade0
hcm_osc_back               = shade0
hcm_out_back               = shade0
hcm_mod_back               = shade0
hcm_bot_back               = shade0
hcm_tab_back               = shade2
hcm_tab_back_non_sel       = shade0
hcm_block_back             = shade0
hcm_block_switch_off       = shade7
hcm_mod_item_back          = shade0
hcm_popup_back_clr         = shade0
hcm_text_disabled          = shade5
hcm_text_off               = shade7
hcm_text_normal            = shade85
hcm_text_hovered           = shade8
hcm_tab_clr                = shade9
hcm_grayed_out_label       = shade7
hcm_symb_disabled          = shade5
hcm_symb_off               = shade6
hcm_symb_normal            = shade8
hcm_slider_selected_off    = shade5
hcm_popup_text_normal      = shade9
hcm_popup_tick_inactive    = shade5
hcm_frame_clr              = shade5
hcm_cap_inactive           = shade5
hcm_record_toggle_gray     = shade5
hcm_filter_label           = shade8
hcm_preset_item            = shade8
hcm_inactive_tag           = shade7
hcm_fav_icon_off           = shade6
hcm_scale_off              = shade6
hcm_text_search_off        = shade6
hcm_empty_filter_slot      = shade5
hcm_atv_zero_clr           = shade5
hcm_seq_step_crt_off_clr   = shade5
hcm_seq_step_bar_inactive  = shade5
