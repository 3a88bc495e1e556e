// Tessaron interface layout
//
// The layout language: one logical line per component, indentation in steps of four blanks
// gives the parent. SET lines define text macros, DEF ... END blocks define line macros called
// as NAME( args ). A line that holds && is joined with the next one. Comments begin with // and
// cut the line wherever they stand, inside quoted text too, so no text may hold them.
// Every kit begins with NL=<kit id> at the first column; see the legend at the end.

// ---- justification ----
SET JUST_LEFT           h_just=-1
SET JUST_RIGHT          h_just=1
SET JUST_TOP            v_just=-1
SET JUST_BOTTOM         v_just=1
SET JUST_CENTRED        h_just=0 v_just=0
SET JUST_H_CENTRED      h_just=0
SET JUST_V_CENTRED      v_just=0

// ---- spaces and lines ----
SET SPACER              VL
SET H_LINE              VL back_clr="shade0"
SET V_LINE              VL back_clr="shade0"

// ---- style bundles ----
SET DIAL_STYLE          style="elegant_dial" &&
                        knob_size=0.67 &&
                        text_h=0.88
SET BTN_W_FRAME         draw_border=1 border_strength=0.5
SET ACTION_BTN          opacity_normal=0.6 opacity_over=0.8 opacity_down=1.0
SET LIST_FRAME          frame_type="fill_with_border" frame_thick=1
SET BLOCK_FRAME         frame_type="block" frame_clr="invisible" header_h=0.09 header_alpha=0.5 &&
                        round_corners=0.0 frame_back_clr="block_back" frame_thick=2.0
SET BLOCK_KNOB          style="elegant_dial" knob_size=0.67 text_h=0.75 &&
                        bar_clr="block_acc" text_clr="block_name" label_grayout_clr="grayed_out_label"
SET FX_WET              style="bar" W=0.6 text_h=0.45 bar_clr="block_acc" slider_back_clr="block_bar_back" &&
                        text_clr="block_name" label_grayout_clr="grayed_out_label"
SET PLANET_KNOB         style="planet" image="planet_png" shadow_clr="orbit_shadow" planet_clr="shade8" &&
                        excursion=0.5 darken=0.7 label_h=0.12 text_h=0.8 text_clr="block_name"
SET BLOCK_SWITCH        text_h=0.55 on_clr="block_acc" off_clr="block_switch_off" draw_border=1 border_strength=0.5
SET BLOCK_CHOICE        text_h=0.65 text_clr="block_acc" dot_on_clr="block_acc" dot_off_clr="block_switch_off"
SET BLOCK_GAP           S=0.025
// The inset of a module's rows inside its frame (one unit of the design at scale 1), so that
// a fader and a title keep clear of the frame's border.
SET FRAME_INSET         S=0.025
SET NARROW_LABEL        text_h=0.62

// ---- text sizes of the main window's tab pages: switches, choices and captions in tall boxes ----
SET PAGE_SWITCH         text_h=0.3 off_clr="text_normal" underline=1
SET PAGE_CHOICE         text_h=0.4
SET PAGE_ICON           V=0.32 S=0.3

// ---- the keyboard display: a flat strip of keys and a piano ----
SET MPE_LINEAR          style="MPE" black_key_clr="shade41" oct_line_clr="shade6" text_clr="shade5" note_clr="acc_1" &&
                        c3_size=0.25 top_header=0.2 bot_header=0.2
SET MPE_PIANO           style="classic" oct_line_clr="shade3" note_clr="acc_1" white_key_clr="shade2" black_key_clr="shade3" &&
                        text_clr="text_normal" c3_size=1.5 top_header=0.01 bot_header=0.01

// ---- row heights of the main layout ----
SET TOP_ROW_H           1.2
SET WT_ROW_H            11
SET TABS_ROW_H          7
SET MOD_ROW_H           6.4
SET KEY_ROW_H           0.9
SET SETUP_ROW_H         0.9
SET BOT_ROW_H           1.4


// ================================================================================================
// The editor
// ================================================================================================
NL=plugin_ui
ASPECT_RATIO 1.35
// FLAG_OUTER_RECT
// FLAG_INNER_RECT
    // Rows from top to bottom: patch bar, wavetable and oscillator, the main tabs, modulation,
    // setup, keyboard with voices and output, the tooltip line over the message line.
    NL=ogl_master
        NL=main_rows drop_zone_clr="invisible" text_clr="acc_2" text="DROP TO LOAD PRESET" text_h=0.1
            HL=top_row H=TOP_ROW_H
                plugin_logo W=1.6 V=0.1 tooltip="TESSARON, a wavetable synthesizer."
                // The preset's name takes the widest share of the row: a name of a pack is
                // told from its neighbours by its last words.
                NL=patch_layout W=5.5
                    fav_icon on_clr="fav_icon" off_clr="fav_icon_off" tooltip="Click to make this preset a favourite, or no longer one."
                    PrevBtn=patch_prev V=0.15 active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the previous preset in the current (BROWSE) selection. This ignores if sections are frozen or not."
                    NextBtn=patch_next V=0.15 active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the next preset in the current (BROWSE) selection. This ignores if sections are frozen or not."
                    VL W=7
                        TextEditor=patch_name H=1.4 text_clr="preset_clr" JUST_LEFT max_lines=1 only_uppercase=1 max_len=48 tooltip="The name of the current preset. Click to browse the presets."
                        HL
                            Label W=0.5 text="BY:" text_h=0.9 text_clr="shade6" JUST_LEFT
                            TextEditor=author W=3.5 text_h=0.85 text_clr="acc_1" JUST_LEFT only_uppercase=1 max_len=48 select_all_on_edit=1 tooltip="The name of the author. Click to change."
                    Burger=patch_burger V=0.2 tooltip="Click to open the PRESETS & PACKS menu."
                    Dice=patch_random V=0.15 tooltip="Click to load a random preset of the current (BROWSE) selection. This ignores if sections are frozen or not."
                TextActionBtn=init text="INIT" W=0.7 text_h=0.5 text_clr="acc_1" tooltip="Click to load the init preset."
                TextActionBtn=save_patch text="SAVE" W=0.7 V=0.2 text_h=0.56 text_clr="acc_1" draw_border=1 border_strength=1 tooltip="Click to save the current preset."
                TextActionBtn=undo text="UNDO" W=0.7 text_h=0.5 text_clr="acc_1" disabled_clr="shade6" tooltip="Click to UNDO the last action."
                TextActionBtn=redo text="REDO" W=0.7 text_h=0.5 text_clr="acc_1" disabled_clr="shade6" tooltip="Click to REDO the last action that has been undone."
                bit8 W=0.6 V=0.15 sync_to="bit8_on" tooltip="When active the oscillators play in coarse 8-BIT steps, with their aliasing. Click to toggle."
                phi W=0.6 V=0.15 sync_to="osc_phi" tooltip="When active the phase of the oscillators is reset at every note start. Click to toggle."
                vosk_logo=vosk_logo V=0.15 tooltip="Click to visit the maker's web page."
                HL=global_controls W=3.5
                    Label=version text_h=0.5
                    TextButton=tooltips_on text="TIPS" underline=1 text_h=0.5
                    TextActionBtn=panic text="PANIC" text_h=0.5 tooltip="Click to silence every voice and reset the sound engine."
                    Dice=dice V=0.15 tooltip="Hold to randomise the whole preset."
                    Choice=voice_choice tooltip="The maximum number of voices. Click to change."

// A main tab button: its background, the indicator at its left; the caller adds the switch
// and the click area with the label.
DEF MAIN_TAB( $TAB, $TEXT, $TIP )
HL=$TAB_btn_back frame_type="fill_with_border" frame_clr="shade0" frame_thick=1
    VL=$TAB_btn_indicator frame_type="fill" frame_clr="invisible" W=0.04 V=0.03
END

DEF MAIN_TAB_CLICK( $TAB, $TEXT, $TIP )
HL=$TAB_btn_click W=3 tooltip=$TIP
    Label=$TAB_btn text=$TEXT text_clr="tab_clr" gray_out_clr="shade7" tooltip=$TIP
END

// One switch of the scale mask: pitch class N, C upwards.
DEF SCALE_NOTE( $N )
PointBtn=scale_$N sync_to="scale_$N" A=0.15 on_clr="acc_2" off_clr="shade4"
END

// The heading over a group of controls, where another group on the page has dials of the same names.
DEF GROUP_HEADING( $ID, $TEXT )
Label=$ID_heading H=0.3 text=$TEXT text_h=0.95 JUST_LEFT
END

DEF SCAN_SLIDER( $PARAM_ID )
VL
    Slider=scan_slider_$PARAM_ID sync_to="$PARAM_ID" DIAL_STYLE
END

// An on/off parameter of the SCAN tab: a switch as wide as a dial, its name on it, centred
// in the dial's height.
DEF SCAN_SWITCH( $PARAM_ID, $TEXT )
VL
    SPACER H=0.6
    TextButton=scan_switch_$PARAM_ID sync_to="$PARAM_ID" text=$TEXT PAGE_SWITCH text_h=0.4 draw_border=1 border_strength=0.04 S=0.1 H=1
    SPACER H=0.6
END

// A choice of the oscillator rows with its name under it, where a dial beside it has its caption.
DEF OSC_CHOICE( $PARAM_ID, $NAME )
VL
    Choice=$PARAM_ID sync_to="$PARAM_ID" PAGE_CHOICE text_h=0.6 H=0.66
    Label=$PARAM_ID_caption text=$NAME H=0.34 text_h=0.9 text_clr="slider_normal_text"
END

// A dial whose group heading already says what its parameter's short name repeats.
DEF SCAN_SLIDER_NAMED( $PARAM_ID, $NAME )
VL
    Slider=scan_slider_$PARAM_ID sync_to="$PARAM_ID" DIAL_STYLE name=$NAME
END

            HL=wt_row H=WT_ROW_H
                VL=wt_main W=3
                    // oscillator: wavetable name row, drop zone over the visualizer, scan and scale
                    HL=wt_name_row H=1
                        PrevBtn=wt_prev active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the previous wavetable."
                        Label=wt_name W=8 text="WAVETABLE" text_clr="shade9"
                        NextBtn=wt_next active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the next wavetable."
                        Reload=reload_wt tooltip="Click to reload the wavetable from the picture it was made from."
                        Label=auto_reload_wt text="A" text_clr="shade9" tooltip="Click to reload the wavetable by itself whenever its picture changes."
                    HFDL=wave_drop_lo H=7.1 text="DROP TO LOAD WAVETABLE"
                        LL=wt_display
                            visualizer
                            mouse_overlay
                    HL=osc_row H=1.9
                        Slider=scan_x sync_to="scan_x" W=2 DIAL_STYLE
                        Burger=scale_burger PAGE_ICON tooltip="Click to open the SCALE preset menu."
                        Label=scale_label text="SCALE" text_clr="shade9" W=2 text_h=0.4
                        VL=scale_notes W=4
                            HL=scale_notes_top
                                SCALE_NOTE( 0 )
                                SCALE_NOTE( 1 )
                                SCALE_NOTE( 2 )
                                SCALE_NOTE( 3 )
                                SCALE_NOTE( 4 )
                                SCALE_NOTE( 5 )
                            HL=scale_notes_bottom
                                SCALE_NOTE( 6 )
                                SCALE_NOTE( 7 )
                                SCALE_NOTE( 8 )
                                SCALE_NOTE( 9 )
                                SCALE_NOTE( 10 )
                                SCALE_NOTE( 11 )
                        HL=vibe_lo W=4
                            Slider=vibe_dial sync_to="vibe_amt" DIAL_STYLE
                            Choice=vibe_mode sync_to="vibe_mode" W=2 PAGE_CHOICE
                        VL=osc2_lo W=6
                            GROUP_HEADING( osc2_lo, "OSC 2" )
                            HL
                                Slider=o2_spread sync_to="o2_spread" DIAL_STYLE text_h=0.95
                                Slider=o2_detune sync_to="o2_detune" DIAL_STYLE text_h=0.95
                                Slider=o2_oct sync_to="o2_oct" DIAL_STYLE text_h=0.95
                VL=wt_side W=2
                    HL=wt_controls
                        wt_lock PAGE_ICON on_clr="wt_locked_clr" off_clr="shade6" tooltip="Click to lock the wavetable: loading a preset keeps the current one."
                        wt_wave_drag PAGE_ICON off_clr="shade6" on_clr="acc_2" tooltip="Drag from here to get the current wavetable as wav file."
                        wave_drag PAGE_ICON off_clr="shade4" on_clr="shade4"
                    HL=path W=2.23
                        Power=path_on PAGE_ICON sync_to="path_on" on_clr="path_clr" off_clr="shade5"
                        Burger=path_burger PAGE_ICON tooltip="Click to open the path preset menu."
                        record_toggle PAGE_ICON gray_out_alpha=1.0 tooltip="Record a path with your mouse. Click this toggle once then play a note. Now click and drag over the wavetable to create a path. The recording starts on mouse down and ends on mouse up."
                        TextButton=path_poly sync_to="path_poly" text="POLY" underline=1 text_h=0.35 off_clr="text_normal"
                        Choice=path_mode sync_to="path_mode" style="qx4" image0="one_shot_png" image1="loop_png" image2="ping_pong_png" img_clr="path_clr" img_size=0.8 dot_on_clr="path_clr" dot_off_clr="shade4" tooltip="Choose the path playback: ONE-SHOT, LOOP or PING-PONG. Click to change."
                        Slider=path_rate_slider DIAL_STYLE sync_to="path_rate"
                        Slider=path_scale_slider DIAL_STYLE sync_to="path_scale"
                    // Both oscillators have a TRANS and a UNISON dial: each row is headed by its oscillator.
                    VL=osc1_group
                        GROUP_HEADING( osc1, "OSC 1" )
                        HL=osc_controls
                            Slider=osc_trans DIAL_STYLE sync_to="osc_trans"
                            Slider=osc_oct DIAL_STYLE sync_to="osc_oct"
                            OSC_CHOICE( unison, "UNISON" )
                            HL=spread_lo W=2
                                Slider=spread_tune DIAL_STYLE sync_to="spread_tune"
                                Slider=spread_pan DIAL_STYLE sync_to="spread_pan"
                    VL=osc2_group
                        GROUP_HEADING( osc2, "OSC 2" )
                        HL=o2_controls
                            Slider=o2_mix DIAL_STYLE sync_to="o2_mix"
                            Slider=o2_pwm DIAL_STYLE sync_to="o2_pwm"
                            Choice=o2_wave sync_to="o2_wave" PAGE_CHOICE
                            Slider=o2_tune DIAL_STYLE sync_to="o2_tune"
                            Slider=o2_trans DIAL_STYLE sync_to="o2_trans"
                            OSC_CHOICE( o2_unison, "UNISON" )
                    HL=voice_controls
                        HL=legato_layout
                            TextButton=mono_mode sync_to="mono_mode" text="MONO" PAGE_SWITCH
                        HL=porta_layout
                            TextButton=porta_mode sync_to="porta_mode" text="GLISS" PAGE_SWITCH
                        Slider=leg_time DIAL_STYLE sync_to="legato_time"
            HL=tab_buttons H=0.9
                SPACER W=0.02
                MAIN_TAB( seq, "SEQ", "Click to edit the SEQUENCER." )
                    Power=seq_on sync_to="seq_on" on_clr="tab_clr" tooltip="Click to switch off the SEQUENCER."
                    MAIN_TAB_CLICK( seq, "SEQ", "Click to edit the SEQUENCER." )
                MAIN_TAB( scan, "SCAN", "Click to edit the SCAN section." )
                    MAIN_TAB_CLICK( scan, "SCAN", "Click to edit the SCAN section." )
                MAIN_TAB( fil, "FILTER", "Click to edit the FILTER section." )
                    Power=fil_on sync_to="fil_on" on_clr="tab_clr" tooltip="Click to bypass the FILTER section."
                    MAIN_TAB_CLICK( fil, "FILTER", "Click to edit the FILTER section." )
                MAIN_TAB( fx1, "FX", "Click to edit the FX section." )
                    Power=fx1_on sync_to="fx1_on" on_clr="tab_clr" tooltip="Click to bypass the entire FX section."
                    MAIN_TAB_CLICK( fx1, "FX", "Click to edit the FX section." )
            TL=main_tabs H=TABS_ROW_H
                VL=seq_tab
                    sequencer_widget
                VL=scan_tab
                    HL=scan_row
                        VL=scan_presets W=0.6
                            Burger=scan_burger tooltip="Click to open the SCAN preset menu."
                            PrevBtn=scan_prev active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the previous SCAN preset."
                            NextBtn=scan_next active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the next SCAN preset."
                            Dice=scan_random tooltip="Hold to randomise the SCAN parameters."
                            Reset=scan_reset tooltip="Click to reset the SCAN section."
                        VL=scan_sliders W=13
                            HL=scan_shape_row
                                VL W=5
                                    Label H=0.3 text="SHAPE" text_h=0.7
                                    HL
                                        SCAN_SWITCH( wrap_y, "WRAP Y" )
                                        SCAN_SLIDER( scan_size )
                                        SCAN_SLIDER( scan_circle )
                                        SCAN_SWITCH( sync_sine, "MASK" )
                                        SCAN_SLIDER( scan_form )
                                SPACER W=0.3
                                VL W=4
                                    Label H=0.3 text="ROTATION" text_h=0.7
                                    HL
                                        SCAN_SLIDER( rot )
                                        SCAN_SWITCH( rot_retrig, "RETRIG" )
                                        SCAN_SLIDER( scan_angle )
                                        SCAN_SLIDER( angle_brute )
                                SPACER W=0.3
                                VL W=3
                                    Label H=0.3 text="FM" text_h=0.7
                                    HL
                                        SCAN_SLIDER( scan_fm_amt )
                                        SCAN_SLIDER( scan_fm_semi )
                                        SCAN_SWITCH( fm_stabilize, "STABLE" )
                            HL=scan_texture_row
                                VL W=2
                                    Label H=0.3 text="PHASE" text_h=0.7
                                    HL
                                        SCAN_SLIDER( osc_sync )
                                        SCAN_SLIDER( scan_pwm )
                                SPACER W=0.3
                                VL W=5
                                    Label H=0.3 text="ROSE" text_h=0.7
                                    HL
                                        SCAN_SLIDER( rose_amt )
                                        SCAN_SLIDER( rose )
                                        SCAN_SWITCH( rose_stabilize, "STABLE" )
                                        SCAN_SWITCH( rose_inharmonic, "INHARM" )
                                        SCAN_SLIDER( rose_sq )
                                SPACER W=0.3
                                VL W=2
                                    Label H=0.3 text="NOISE" text_h=0.7
                                    HL
                                        SCAN_SLIDER( noise_amt )
                                        SCAN_SLIDER( noise_frq )
                                SPACER W=0.3
                                VL W=4
                                    Label H=0.3 text="TEXTURE" text_h=0.7
                                    HL
                                        SCAN_SLIDER( scan_bio )
                                        SCAN_SLIDER( scan_square )
                                        SCAN_SLIDER( reduce )
                                        SCAN_SWITCH( crush_grid_mode, "GRID" )
                VL=fil_tab
                    HL=fil_row
                        VL=fil_presets W=0.6
                            Burger=fil_burger tooltip="Click to open the FILTER preset menu."
                            PrevBtn=fil_prev active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the previous FILTER preset."
                            NextBtn=fil_next active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the next FILTER preset."
                            Dice=fil_random tooltip="Hold to randomise the FILTER parameters."
                            Reset=fil_reset tooltip="Click to reset the FILTER section."
                        VL=drive_section
                            TextButton=fil_drive_on sync_to="fil_drive_on" text="DRIVE" PAGE_SWITCH
                            Slider=fil_drive DIAL_STYLE text_h=0.65 sync_to="fil_drive"
                            Choice=fil_drive_type sync_to="fil_drive_type" PAGE_CHOICE
                        VL=inharm
                            Power=fil_inharm_on sync_to="fil_inharm_on"
                            Slider=fil_inharm DIAL_STYLE text_h=0.65 sync_to="fil_inharm"
                            Slider=fil_inharm_fine DIAL_STYLE text_h=0.65 sync_to="fil_inharm_fine"
                        VL=cut_filter
                            GROUP_HEADING( cut_filter, "CUT FILTER" )
                            Power=fil_hpf_on sync_to="fil_hpf_on"
                            Slider=fil_cut_cutoff DIAL_STYLE text_h=0.93 sync_to="fil_hpf_cutoff"
                            TextButton=fil_hpf_tracking sync_to="fil_hpf_tracking" text="TRACK" PAGE_SWITCH text_h=0.34
                            Choice=fil_cut_mode sync_to="fil_cut_mode" PAGE_CHOICE
                        VL=filter_a
                            Label=filter_a_heading H=0.3 text="FILTER A" text_h=0.95
                            Power=fil_first_fil_on sync_to="fil_first_fil_on"
                            Slider=fil_cutoff_a DIAL_STYLE text_h=0.93 sync_to="fil_cutoff_a"
                            Slider=fil_resonance_a DIAL_STYLE text_h=0.93 sync_to="fil_resonance_a"
                            Choice=fil_type_a sync_to="fil_type_a" PAGE_CHOICE
                        VL=filter_link W=0.6
                            Link=link sync_to="fil_is_linked" tooltip="Click to link the cutoff of the second filter to the first."
                            // The key tracking of both filters, told apart from the cut filter's.
                            Label=filter_tracking_heading H=0.16 text="A + B" text_h=0.85
                            TextButton=fil_tracking V=0.3 sync_to="fil_tracking" text="TRACK" PAGE_SWITCH text_h=0.34
                        VL=filter_b
                            Label=filter_b_heading H=0.3 text="FILTER B" text_h=0.95
                            Power=fil_second_fil_on sync_to="fil_second_fil_on"
                            Slider=fil_cutoff_b DIAL_STYLE text_h=0.93 sync_to="fil_cutoff_b"
                            Slider=fil_resonance_b DIAL_STYLE text_h=0.93 sync_to="fil_resonance_b"
                            TextButton=parallel_serial sync_to="fil_is_serial" text="SERIAL" PAGE_SWITCH
                        VFDL=modal_section W=2 text="DROP TO LOAD RESONATOR"
                            HL=modal_name_row
                                Power=fil_res_on sync_to="fil_res_on"
                                PrevBtn=reso_prev active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the previous resonator."
                                Label=fil_res_label W=4 S=0.05 text="OVERTONES" text_clr="shade9" text_h=0.25 tooltip="Click to choose a resonator, or drop an audio file here."
                                NextBtn=reso_next active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the next resonator."
                            HL=modal_dials H=1.45
                                Slider=fil_res_amount DIAL_STYLE text_h=0.46 sync_to="fil_res_amount"
                                Slider=fil_res_gain DIAL_STYLE text_h=0.46 sync_to="fil_res_gain"
                                Slider=fil_res_reso DIAL_STYLE text_h=0.46 sync_to="fil_res_reso"
                                Slider=fil_res_trans DIAL_STYLE text_h=0.46 sync_to="fil_res_trans"
                            // The dials are as wide as their cells: a row as tall would hold their captions far below them.
                            SPACER H=0.55
                        VL=chainsaw_section
                            Power=fil_chainsaw_on sync_to="fil_chainsaw_on"
                            Slider=fil_chainsaw DIAL_STYLE text_h=0.65 sync_to="fil_chainsaw"
                            Choice=fil_chainsaw_mode sync_to="fil_chainsaw_mode" PAGE_CHOICE
                        VL=drive_section_two
                            GROUP_HEADING( drive_two, "DRIVE 2" )
                            Power=fil_drive_on_two sync_to="fil_drive_on_two"
                            Slider=fil_drive_two DIAL_STYLE text_h=0.72 sync_to="fil_drive_two"
                            Choice=fil_drive_type_two sync_to="fil_drive_type_two" PAGE_CHOICE
                VL=fx1_tab
                    HL=fx1_row
                        fx1_strip plus_size=0.23 plus_T=-0.12 plus_clr="acc_3"
                        VL W=0.1
                            Burger=fx1_burger tooltip="Click to open the FX preset menu."
                            PrevBtn=fx1_prev active_clr="acc_3" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the previous FX preset."
                            NextBtn=fx1_next active_clr="acc_3" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the next FX preset."
                            Dice=fx1_random tooltip="Click to switch to a random FX preset."

DEF tags_chooser()
VL LIST_FRAME frame_clr="invisible" R=0.005
    VL S=0.02
        Label=tags0_label L=0.05 text_clr="tags_acc" JUST_LEFT
        HL H=0.07 back_clr="tags_acc"
        tags0 H=10 L=0.05 normal_clr="text_normal" sel_clr="acc_1" text_h=0.9 n_rows=13 hoover_clr="shade8"
VL LIST_FRAME frame_clr="invisible" R=0.00
    VL S=0.02
        Label=tags1_label L=0.05 text_clr="tags_acc" JUST_LEFT
        HL H=0.07 back_clr="tags_acc"
        tags1 H=10 L=0.05 normal_clr="text_normal" sel_clr="acc_1" text_h=0.9 n_rows=13 hoover_clr="shade8"
END

DEF fun_page_chooser()
END

// ---- the modulation row: one slot per source; P is the slot prefix ----
DEF MOD_SLOT( $P, $TEXT, $CLR )
VL=$P_lo frame_back_clr="invisible"
    HL=$P_atv_lo H=2
        PauseBtn=$P_pause W=0.6 V=0.3 S=0.25 block_w=0.3 sync_to="z11_$P_pause"
        HL=$P_atv_llo W=0.2
        Atv=$P_atv W=1.2 tooltip="Adjustment of modulation depth."
        HL=$P_atv_rlo W=0.2
    HL=$P_low_lo H=1
        Label=$P_label text=$TEXT text_h=0.5 text_clr=$CLR gray_out_clr="grayed_out_label"
        ModSrcValue=$P_val W=0.3 style="diode" center_clr="mod_diode_clr" center_clr_minus="mod_diode_minus" center_clr_plus="mod_diode_plus" edge_clr="shade4" proportion_along_gradient=0.8
END

DEF UNI_SLOT( $N, $TEXT )
VL=UNI_$N_lo frame_back_clr="invisible"
    HL=UNI_$N_atv_lo H=2
        PauseBtn=UNI_$N_pause W=0.6 V=0.3 S=0.25 block_w=0.3 sync_to="z11_UNI_$N_pause"
        HL=UNI_$N_atv_llo W=0.2
        Atv=UNI_$N_atv W=1.2 tooltip="Adjustment of modulation depth."
        HL=UNI_$N_atv_rlo W=0.2
    HL=UNI_$N_low_lo H=1
        HL=UNI_$N_low_llo W=0.1
        Label=UNI_$N_label text=$TEXT text_h=0.5 text_clr="mod_src_clr" gray_out_clr="grayed_out_label" tooltip="The type of modulation source. Click on arrow to change."
        Choice=UNI_$N_choice W=0.3 sync_to="uni$N_type"
        ModSrcValue=UNI_$N_val W=0.3 L=0.2 style="diode" center_clr="mod_diode_clr" center_clr_minus="mod_diode_minus" center_clr_plus="mod_diode_plus" edge_clr="shade4" proportion_along_gradient=0.8
        HL=UNI_$N_low_rlo W=0.1
END

DEF MACRO_NAME( $N )
VL
    TextEditor=MAC_$N_name S=0.06 text_h=0.4 text="MACRO NAME" only_uppercase=1 max_len=16 select_all_on_edit=1 max_lines=3 edit_multiline=0 text_clr="macro_clr" tooltip="The name of the MACRO. Click to change."
    Slider=mac$N H=2 sync_to="mac$N" style="dial"
END

DEF TAB_IND( $N )
HL=UNI_$N_ind frame_type="fill_with_border" frame_thick=1 frame_back_clr="mod_on" frame_clr="shade0"
END

            HL=mod_row H=MOD_ROW_H
                VL=mod_sys W=5 R=0.01
                    HL=mod_slots H=3
                        MOD_SLOT( EXP_1, "X1", "setup_clr" )
                        MOD_SLOT( EXP_2, "X2", "setup_clr" )
                        MOD_SLOT( EXP_3, "X3", "setup_clr" )
                        MOD_SLOT( MAC_1, "M1", "macro_clr" )
                        MOD_SLOT( MAC_2, "M2", "macro_clr" )
                        MOD_SLOT( MAC_3, "M3", "macro_clr" )
                        MOD_SLOT( MAIN_ADSR, "MAIN ENV", "main_adsr_clr" )
                        UNI_SLOT( 1, "LFO" )
                        UNI_SLOT( 2, "ENV" )
                        UNI_SLOT( 3, "RND" )
                        UNI_SLOT( 4, "KBD" )
                        UNI_SLOT( 5, "LFO" )
                    HL=mod_tab_inds H=0.15
                        SPACER W=6
                        TAB_IND( 0 )
                        TAB_IND( 1 )
                        TAB_IND( 2 )
                        TAB_IND( 3 )
                        TAB_IND( 4 )
                        TAB_IND( 5 )
                    HL=mod_pages H=4
                        VL=exp_sources W=1
                            Label=E1_src text="VEL" text_h=0.45 text_clr="setup_clr" tooltip="Click to choose source for X1."
                            Label=E2_src text="PRESS" text_h=0.45 text_clr="setup_clr" tooltip="Click to choose source for X2."
                            Label=E3_src text="SLIDE" text_h=0.45 text_clr="setup_clr" tooltip="Click to choose source for X3."
                        HL=macro_names W=3
                            MACRO_NAME( 1 )
                            MACRO_NAME( 2 )
                            MACRO_NAME( 3 )
                        TL=uni_tabs W=8
                            // The envelope's picture beside its dials, which take the page's
                            // whole height so that their labels stay legible.
                            VL=MAIN_ADSR_tab
                                HL
                                    VL W=3
                                        main_adsr_display thick=0.025 area_thick=0.005 dot_size=0.05 gap_fact=2.0 skew=0.5 line_clr="main_adsr_clr" area_clr="main_adsr_clr" dot_clr="mod_on"
                                        main_adsr_burger H=0.2 V=0.1 off_clr="burger_normal" on_clr="burger_clicked" tooltip="Click to open the menu of the main envelope."
                                    VL=main_adsr_controls W=5
                                        Label=sp_label H=0.25 text="ADSR" text_h=0.6
                                        HL
                                            Slider=slider_A DIAL_STYLE sync_to="z00_main_adsr_A" label_h=0.2 S=0.06
                                            Slider=slider_D DIAL_STYLE sync_to="z00_main_adsr_D" label_h=0.2 S=0.06
                                            Slider=slider_S DIAL_STYLE sync_to="z00_main_adsr_S" label_h=0.2 S=0.06
                                            Slider=slider_R DIAL_STYLE sync_to="z00_main_adsr_R" label_h=0.2 S=0.06
                                            Slider=slider_ratio_A DIAL_STYLE sync_to="z00_main_adsr_ratio_a" label_h=0.2 S=0.06
                                            Slider=slider_ratio_DR DIAL_STYLE sync_to="z00_main_adsr_ratio_dr" label_h=0.2 S=0.06
                                            TextButton=slow_adr sync_to="z00_main_adsr_slow_adr" text="SLOW" underline=1 V=0.34 text_h=0.5
                                    dests W=2 V=0.05 n_rows=4 txt_clr="shade6"
            // EXP 123 and Setup
            HL=setup_row H=SETUP_ROW_H
                Burger=setup_burger W=0.4 L=0.25 tooltip="Save, load and find synth setups."
                Label=setup_label text="SETUP" W=1.1
                TextEditor=setup_name W=2.4 text_clr="acc_2" edit_frame_clr="edit_frame" edit_back_clr="shade0" JUST_LEFT only_uppercase=1 max_len=12 select_all_on_edit=1 tooltip="The name of the synth setup. Click to change."
                Label=master_label text="MASTER" W=1.4
                Label=master_pitch text_clr="acc_1" tooltip="The tuning of the A above middle C in Hz. Click to change."
                Label=glide_label text="GLIDE"
                Label=glide_range text_clr="acc_1" tooltip="The range of MPE glide in semitones. Click to change."
                Label=pb_label text="PB" W=0.6
                Label=pb_range text_clr="acc_1" tooltip="The range of the pitch-bend wheel in semitones. Click to change."
                Label=mts_label text="MTS" W=0.8
                Label=mts_mode W=2 text_clr="acc_1"
                Label=scale_name W=2.8 text_clr="acc_2"
            HL=key_row H=KEY_ROW_H
                voice_indicator W=1.2 V=0.15 L=0.08
                LL=keyboard_lo W=8
                    mpe_display MPE_PIANO
                    mpe_display_curve line_clr="acc_3" dot_clr="acc_3"
                clip_ind W=0.3 A=0.2
                level_meter_L style="block" hot_space=0 frame_thick=0.01 frame_clr="shade0" hot_clr="shade4" inactive_clr="shade4" active_clr="out_clr" clipped_clr="red" hot_clipped_clr="red"
                level_meter_R R=0.1 style="block" hot_space=0 frame_thick=0.01 frame_clr="shade0" hot_clr="shade4" inactive_clr="shade4" active_clr="out_clr" clipped_clr="red" hot_clipped_clr="red"
            HL=bot_row H=BOT_ROW_H
                VL=text_lines W=10
                    tooltips JUST_LEFT text_clr="tooltip"
                    user_message JUST_LEFT
                corner_resizer W=0.15 line_thickness=0.15

// ================================================================================================
// Module widgets: the frame with its header (on switch, name, menu) and the rule under it that
// turns red while the module clips, then the controls: "p_" n the block's own parameters, "s_" n
// its switches. Colours named "block_acc" take the strip's accent when the module is made.
// ================================================================================================
DEF BLOCK_HEAD()
HL H=1
    Power=is_on W=0.9 V=0.1 on_clr="block_acc" off_clr="block_switch_off" tooltip="Click to switch the MODULE on or off."
    Label=block_name W=4 text_h=0.7 text_clr="block_name" gray_out_clr="grayed_out_label" JUST_LEFT
    Burger=burger W=0.9 V=0.1 tooltip="Click to open the MODULE menu."
HL=line H=0.08 frame_type="fill" frame_clr="block_acc"
END

// The header of a module with settings: the gear switches its "detail" tabs.
DEF BLOCK_HEAD_GEAR()
HL H=1
    Power=is_on W=0.9 V=0.1 on_clr="block_acc" off_clr="block_switch_off" tooltip="Click to switch the MODULE on or off."
    Label=block_name W=3.3 text_h=0.7 text_clr="block_name" gray_out_clr="grayed_out_label" JUST_LEFT
    Gear=gear W=0.7 V=0.15 tooltip="Click to switch between the main controls and the settings."
    Burger=burger W=0.9 V=0.1 tooltip="Click to open the MODULE menu."
HL=line H=0.08 frame_type="fill" frame_clr="block_acc"
END

// The dry/wet fader of a module. Its title runs under it across the module, held to the fader's
// side: the fader is too narrow for a title such as LOOPHOLE at a legible size.
DEF WET_FADER( $N )
Slider=p_$N FX_WET
END

DEF FADER_TITLE_LEFT()
Label=wet_label FRAME_INSET H=1.1 text_h=0.8 text_clr="block_name" gray_out_clr="grayed_out_label" JUST_LEFT
END

DEF FADER_TITLE_RIGHT()
Label=wet_label FRAME_INSET H=1.1 text_h=0.8 text_clr="block_name" gray_out_clr="grayed_out_label" JUST_RIGHT
END

// The settings of a module that keeps a long tail: CLEAR empties it at once.
DEF TAIL_SETTINGS()
VL=tail_settings
    SPACER H=2
    TextActionBtn=clear H=1 text="CLEAR" text_h=0.4 text_clr="block_acc" draw_border=1 border_strength=0.5 tooltip="Click to clear the tail of the effect at once."
    SPACER H=2
END

// The module's title alone, for a module whose dry/wet control is a dial.
DEF WET_TITLE()
Label=wet_label FRAME_INSET H=0.8 text_h=0.8 text_clr="block_name" gray_out_clr="grayed_out_label"
END

// The rate of a delay as a note value under its name; a click opens the menu of note values.
DEF DELAY_RATE( $ID, $TEXT )
VL
    Label text=$TEXT H=0.8 text_h=0.8 text_clr="block_name" gray_out_clr="grayed_out_label"
    Label=$ID text="1/4" text_h=0.8 text_clr="block_acc" gray_out_clr="grayed_out_label" tooltip="Click to choose the rate as a note value."
END

// The tempo a delay follows; a click opens the menu of tempos, which sets a tempo of its own.
DEF DELAY_TEMPO()
VL
    Label text="BPM" H=0.8 text_h=0.8 text_clr="block_name" gray_out_clr="grayed_out_label"
    Label=bpm_value text="120" text_h=0.8 text_clr="block_acc" gray_out_clr="grayed_out_label" tooltip="The tempo of the delay. Click to set a tempo of its own."
END

// A mode switch of the ensemble chorus: its lamp, its button and the button's name.
DEF J60_MODE( $K, $TEXT )
VL
    LED=led$K H=0.7 A=0.2
    TextActionBtn=btn_$K H=1 S=0.2 text="" draw_border=1 tooltip="Click to choose this mode."
    Label=lab_$K H=0.7 text=$TEXT text_h=0.9 text_clr="block_name" gray_out_clr="grayed_out_label"
END

// The header of a module that is always on: no on switch.
DEF BLOCK_HEAD_ALWAYS_ON()
HL H=1
    SPACER W=0.3
    Label=block_name W=4.6 text_h=0.7 text_clr="block_name" gray_out_clr="grayed_out_label" JUST_LEFT
    Burger=burger W=0.9 V=0.1 tooltip="Click to open the MODULE menu."
HL=line H=0.08 frame_type="fill" frame_clr="block_acc"
END

// A column of a module: knob p_$N over its choice or its text switch s_$N, as the generic kits
// show a parameter with a switch of its own.
DEF KNOB_OVER_CHOICE( $N )
VL
    Slider=p_$N BLOCK_KNOB H=3
    Choice=s_$N BLOCK_CHOICE
END

DEF KNOB_OVER_SWITCH( $N )
VL
    Slider=p_$N BLOCK_KNOB H=3
    TextButton=s_$N BLOCK_SWITCH
END

// A column of a module: choice s_$N under its name.
DEF NAMED_CHOICE( $N, $TEXT )
VL
    Label text=$TEXT H=0.8 text_h=0.8 text_clr="block_name" gray_out_clr="grayed_out_label"
    Choice=s_$N BLOCK_CHOICE
END

// Knobs two to a row in the two thirds of a module beside its dry/wet fader.
DEF KNOBS_2X2( $A, $B, $C, $D )
VL W=2
    HL
        Slider=p_$A BLOCK_KNOB
        Slider=p_$B BLOCK_KNOB
    HL
        Slider=p_$C BLOCK_KNOB
        Slider=p_$D BLOCK_KNOB
END

DEF KNOBS_2_1( $A, $B, $C )
VL W=2
    HL
        Slider=p_$A BLOCK_KNOB
        Slider=p_$B BLOCK_KNOB
    HL
        Slider=p_$C BLOCK_KNOB
END

NL=GenericBlockWidget_1 S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_0 BLOCK_KNOB bar_clr="block_acc" text_clr="block_acc"
        HL H=1.4 S=0.15 V=0.1
            TextButton=s_0 BLOCK_SWITCH

NL=DryWetBlock S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD_ALWAYS_ON()
        HL H=7.4 V=0.05 FRAME_INSET
            Slider=p_0 FX_WET
            Slider=p_1 BLOCK_KNOB

NL=GenericBlockWidget_2 BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_1 BLOCK_KNOB
            Slider=p_0 BLOCK_KNOB
        HL H=1.4 V=0.1
            TextButton=s_1 BLOCK_SWITCH S=0.1
            TextButton=s_0 BLOCK_SWITCH S=0.1

NL=AsymBlock S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6.3 V=0.05 FRAME_INSET
            VL W=2
                Slider=p_0 BLOCK_KNOB
                Slider=p_1 BLOCK_KNOB
            WET_FADER( 2 )
        FADER_TITLE_RIGHT()

NL=SweetBlock S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6.3 V=0.05 FRAME_INSET
            Slider=p_1 BLOCK_KNOB W=2
            WET_FADER( 0 )
        FADER_TITLE_RIGHT()

NL=MalSyncBlock BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6.3 V=0.05 FRAME_INSET
            KNOBS_2_1( 0, 1, 2 )
            WET_FADER( 3 )
        FADER_TITLE_RIGHT()

NL=SaturatorBlock S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=4.9 V=0.05 FRAME_INSET
            VL W=2
                Slider=p_0 BLOCK_KNOB
                Slider=p_2 BLOCK_KNOB
            WET_FADER( 1 )
        FADER_TITLE_RIGHT()
        HL H=1.4 S=0.1 V=0.1
            Choice=s_0 BLOCK_CHOICE

NL=CrushBlock S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05 FRAME_INSET
            VL W=2
                Slider=p_0 BLOCK_KNOB
                Slider=p_1 BLOCK_KNOB
            Slider=p_2 FX_WET
        HL H=1.4 S=0.1 V=0.1
            TextButton=s_0 BLOCK_SWITCH

NL=GenericBlockWidget_3 BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=3.7
            KNOB_OVER_CHOICE( 1 )
            KNOB_OVER_CHOICE( 2 )
        HL H=3.7
            KNOB_OVER_CHOICE( 0 )

NL=MellowBlock S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05 FRAME_INSET
            VL W=2
                Slider=p_0 BLOCK_KNOB
                Slider=p_1 BLOCK_KNOB
            Slider=p_2 FX_WET

NL=GainBlock S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6.3 V=0.05 FRAME_INSET
            WET_FADER( 0 )
            KNOBS_2_1( 1, 2, 3 )
        FADER_TITLE_LEFT()

NL=FMBlock BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=3.7
            Slider=p_0 BLOCK_KNOB
            Slider=p_1 BLOCK_KNOB
        HL H=3.7
            Slider=p_2 BLOCK_KNOB
            Slider=p_3 BLOCK_KNOB

NL=BTTFBlock S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05 FRAME_INSET
            VL W=2
                Slider=p_0 BLOCK_KNOB
                Slider=p_1 BLOCK_KNOB
            Slider=p_2 FX_WET
        HL H=1.4 S=0.1 V=0.1
            TextButton=s_0 BLOCK_SWITCH

NL=AtariPunkWidget S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=3.7
            Slider=p_0 BLOCK_KNOB
            Slider=p_1 BLOCK_KNOB
        HL H=3.7
            Slider=p_2 BLOCK_KNOB
            Slider=p_3 BLOCK_KNOB

NL=VowelFilterBlock BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05 FRAME_INSET
            VL W=2
                Slider=p_0 BLOCK_KNOB
                Slider=p_1 BLOCK_KNOB
            Slider=p_2 FX_WET
        HL H=1.4 S=0.1 V=0.1
            Choice=s_0 BLOCK_CHOICE

NL=GlurpWidget S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05 FRAME_INSET
            KNOBS_2_1( 0, 1, 2 )
            Slider=p_3 FX_WET

NL=TransposeBlockWidget S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_0 BLOCK_KNOB
            Slider=p_1 BLOCK_KNOB
        HL H=1.4 S=0.1 V=0.1
            Choice=s_0 BLOCK_CHOICE

NL=GenericBlockWidget_4 BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=3.7
            KNOB_OVER_SWITCH( 2 )
            KNOB_OVER_SWITCH( 3 )
        HL H=3.7
            KNOB_OVER_SWITCH( 0 )
            KNOB_OVER_SWITCH( 1 )

NL=NoisfyBlock S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6.3 V=0.05 FRAME_INSET
            WET_FADER( 0 )
            KNOBS_2_1( 1, 2, 3 )
        FADER_TITLE_LEFT()

NL=LowpassBlock S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_0 BLOCK_KNOB
            Slider=p_1 BLOCK_KNOB
        HL H=1.4 S=0.1 V=0.1
            TextButton=s_0 BLOCK_SWITCH text="TRACK"

NL=MidiChordsWidget BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_0 BLOCK_KNOB bar_clr="midi_block_acc"
            Slider=p_1 BLOCK_KNOB bar_clr="midi_block_acc"
        HL H=1.4 S=0.1 V=0.1
            Choice=s_0 BLOCK_CHOICE text_clr="midi_block_acc"

NL=MidiScaleWidget S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_0 BLOCK_KNOB bar_clr="midi_block_acc"
            VL W=0.6
                CircleBtn=s_0 A=0.15 tooltip="Click to snap the notes to the scale."
                Label text="SNAP" text_h=0.6 text_clr="block_name"
        HL H=1.4 S=0.1 V=0.1
            Choice=s_1 BLOCK_CHOICE text_clr="midi_block_acc"

NL=MidiArpWidget S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_0 BLOCK_KNOB NARROW_LABEL bar_clr="midi_block_acc"
            Slider=p_1 BLOCK_KNOB NARROW_LABEL bar_clr="midi_block_acc"
            Slider=p_2 BLOCK_KNOB NARROW_LABEL bar_clr="midi_block_acc"
        HL H=1.4 V=0.1
            Choice=s_0 BLOCK_CHOICE text_clr="midi_block_acc"
            TextButton=s_1 BLOCK_SWITCH

NL=ModalFilterBlockWidget BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=1.2 V=0.1
            prev W=0.6
            Label=res_name W=4 text="RESONATOR" text_h=0.7 text_clr="block_acc"
            next W=0.6
        HL H=6.2 V=0.05 FRAME_INSET
            Slider=p_0 BLOCK_KNOB
            Slider=p_1 BLOCK_KNOB
            Slider=p_2 FX_WET

NL=ResoBlockWid S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=1.2 V=0.1
            prev W=0.6
            Label=res_name W=4 text="RESONATOR" text_h=0.7 text_clr="block_acc"
            next W=0.6
        HL H=3.1
            Slider=p_0 BLOCK_KNOB
            Slider=p_1 BLOCK_KNOB
        HL H=3.1
            Slider=p_2 BLOCK_KNOB
            Slider=p_3 BLOCK_KNOB

NL=WaveGenBlock S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_0 BLOCK_KNOB
            Slider=p_1 BLOCK_KNOB
        HL H=1.4 S=0.1 V=0.1
            Choice=s_0 BLOCK_CHOICE

NL=MultiModeFilter BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_0 BLOCK_KNOB NARROW_LABEL
            Slider=p_1 BLOCK_KNOB NARROW_LABEL
            Slider=p_2 BLOCK_KNOB NARROW_LABEL
        HL H=1.4 S=0.1 V=0.1
            Choice=s_0 BLOCK_CHOICE

NL=OTTWidget S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=4.9 V=0.05 FRAME_INSET
            VL W=2
                HL
                    VL=low_lo
                        Slider=p_0 BLOCK_KNOB tooltip="Click to use the low band."
                    Slider=p_1 BLOCK_KNOB
                HL
                    VL=high_lo
                        Slider=p_2 BLOCK_KNOB tooltip="Click to use the high band."
                    SPACER
            WET_FADER( 3 )
        FADER_TITLE_RIGHT()
        HL H=1.8 V=0.05
            NAMED_CHOICE( 0, "LOW BAND" )
            NAMED_CHOICE( 1, "HIGH BAND" )

NL=EQWidget S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6.3 V=0.05 FRAME_INSET
            KNOBS_2_1( 0, 1, 2 )
            WET_FADER( 3 )
        FADER_TITLE_RIGHT()

NL=CompressorBlock BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=3.7
            // THRESHOLD is the longest caption of the modules' knobs.
            Slider=p_0 BLOCK_KNOB NARROW_LABEL W=1.3
            Slider=p_1 BLOCK_KNOB NARROW_LABEL
            Slider=p_2 BLOCK_KNOB NARROW_LABEL
        HL H=3.7
            Slider=p_3 BLOCK_KNOB NARROW_LABEL
            Slider=p_4 BLOCK_KNOB NARROW_LABEL
            Slider=p_5 BLOCK_KNOB NARROW_LABEL
        WET_TITLE()

NL=LimiterBlock S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=3.7
            Slider=p_0 BLOCK_KNOB
            Slider=p_1 BLOCK_KNOB
        HL H=3.7
            Slider=p_2 BLOCK_KNOB
            Slider=p_3 BLOCK_KNOB
        WET_TITLE()

NL=SmartEQWidget S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=3.7
            Slider=p_0 BLOCK_KNOB NARROW_LABEL
            Slider=p_1 BLOCK_KNOB NARROW_LABEL
            Slider=p_2 BLOCK_KNOB NARROW_LABEL
        HL H=3.7
            Slider=p_3 BLOCK_KNOB NARROW_LABEL
            Slider=p_4 BLOCK_KNOB NARROW_LABEL
            Slider=p_5 BLOCK_KNOB NARROW_LABEL
        WET_TITLE()

NL=Juno60ChorusWidget BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=4.6 V=0.1
            SPACER W=0.4
            Slider=p_0 BLOCK_KNOB
            SPACER W=0.4
        WET_TITLE()
        HL H=2.4 S=0.05 V=0.05
            J60_MODE( 1, "I" )
            J60_MODE( 2, "II" )
            J60_MODE( 3, "I+II" )
        HL H=0.01
            Choice=s_0 BLOCK_CHOICE

NL=FShiftWidget S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05 FRAME_INSET
            VL W=2
                Slider=p_0 BLOCK_KNOB
                Slider=p_1 BLOCK_KNOB
            Slider=p_2 FX_WET

NL=RouteBlockWidget S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=2 V=0.1
            route_1 A=0.1
            route_2 A=0.1
        HL H=5.4 V=0.05
            Slider=p_0 BLOCK_KNOB

NL=LoopholeWidget BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD_GEAR()
        HL H=4.9 V=0.05 FRAME_INSET
            TL=detail W=2
                VL=loophole_main
                    Slider=p_0 BLOCK_KNOB
                    Slider=p_1 BLOCK_KNOB
                TAIL_SETTINGS()
            matrix W=2 A=0.1
            WET_FADER( 2 )
        FADER_TITLE_RIGHT()
        HL H=1.8 S=0.1 V=0.05
            NAMED_CHOICE( 0, "REVERSE" )

NL=GenericFxBlockWidget3 S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6.3 V=0.05 FRAME_INSET
            WET_FADER( 3 )
            KNOBS_2_1( 0, 1, 2 )
        // REVERB leaves its title to the layout.
        Label=wet_label FRAME_INSET H=1.1 text="REVERB" text_h=0.8 text_clr="block_name" gray_out_clr="grayed_out_label" JUST_LEFT

NL=GenericFxBlockWidget S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD_GEAR()
        HL H=6.3 V=0.05 FRAME_INSET
            WET_FADER( 4 )
            TL=detail W=2
                KNOBS_2X2( 0, 1, 2, 3 )
                TAIL_SETTINGS()
        FADER_TITLE_LEFT()

NL=FxGrainsBlock BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD_GEAR()
        HL H=6.3 V=0.05 FRAME_INSET
            WET_FADER( 4 )
            TL=detail W=2
                KNOBS_2X2( 0, 1, 2, 3 )
                TAIL_SETTINGS()
        FADER_TITLE_LEFT()

NL=FxChorusBlock S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6.3 V=0.05 FRAME_INSET
            WET_FADER( 4 )
            KNOBS_2X2( 0, 1, 2, 3 )
        FADER_TITLE_LEFT()

NL=FxPhaserBlock S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6.3 V=0.05 FRAME_INSET
            WET_FADER( 4 )
            KNOBS_2X2( 0, 1, 2, 3 )
        FADER_TITLE_LEFT()

NL=DelayFxBlockWidget BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD_GEAR()
        HL H=4.9 V=0.05 FRAME_INSET
            WET_FADER( 4 )
            VL W=3
                HL
                    Slider=p_0 BLOCK_KNOB
                    Slider=p_5 BLOCK_KNOB
                    Slider=p_3 BLOCK_KNOB
                HL
                    Slider=p_1 BLOCK_KNOB
                    Slider=p_2 BLOCK_KNOB
        FADER_TITLE_LEFT()
        TL=detail H=1.8 V=0.05
            HL=delay_main
                DELAY_RATE( rate_label, "RATE" )
                DELAY_TEMPO()
            HL=delay_settings
                NAMED_CHOICE( 1, "SYNC" )
                NAMED_CHOICE( 0, "PING-PONG" )
                NAMED_CHOICE( 2, "SYM" )

NL=DualDelayBlock S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD_GEAR()
        HL H=6 V=0.05 FRAME_INSET
            Slider=p_3 FX_WET W=0.85
            VL W=4
                HL
                    Slider=p_4 BLOCK_KNOB NARROW_LABEL
                    Slider=p_1 BLOCK_KNOB NARROW_LABEL
                    Slider=p_0 BLOCK_KNOB NARROW_LABEL
                    Slider=p_7 BLOCK_KNOB NARROW_LABEL
                HL
                    Slider=p_5 BLOCK_KNOB NARROW_LABEL
                    Slider=p_2 BLOCK_KNOB NARROW_LABEL
                    Slider=p_6 BLOCK_KNOB NARROW_LABEL
                    SPACER
        // The title beside the rates: the knobs need the module's height for legible captions.
        HL H=1.8 V=0.05 FRAME_INSET
            VL W=1.2
                Label=wet_label H=0.8 text_h=0.8 text_clr="block_name" gray_out_clr="grayed_out_label" JUST_LEFT
                SPACER
            TL=detail W=4
                HL=dual_main
                    DELAY_RATE( rate_label_L, "RATE L" )
                    DELAY_RATE( rate_label_R, "RATE R" )
                    VL
                        Label text="LINK" H=0.8 text_h=0.8 text_clr="block_name" gray_out_clr="grayed_out_label"
                        Link=s_1 A=0.05 tooltip="Click to link the feedback of the two channels."
                HL=dual_settings
                    NAMED_CHOICE( 0, "SYNC" )
                    DELAY_TEMPO()

NL=OrbitModule S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05 FRAME_INSET
            Slider=p_0 PLANET_KNOB W=1.4
            KNOBS_2_1( 1, 2, 3 )
            Slider=p_4 FX_WET W=0.7
        // The title beside the choice: the planet needs the module's height for its caption.
        HL H=1.4 S=0.1 V=0.1
            Choice=s_0 BLOCK_CHOICE W=2
            Label=wet_label text_h=0.65 text_clr="block_name" gray_out_clr="grayed_out_label" JUST_RIGHT

NL=ThreePlusOne BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05 FRAME_INSET
            VL W=3
                HL
                    Slider=p_0 BLOCK_KNOB NARROW_LABEL
                    Slider=p_1 BLOCK_KNOB NARROW_LABEL
                    Slider=p_2 BLOCK_KNOB NARROW_LABEL
            Slider=p_3 FX_WET

NL=FourPlusOne S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05 FRAME_INSET
            KNOBS_2X2( 0, 1, 2, 3 )
            Slider=p_4 FX_WET

NL=CombBlock S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05 FRAME_INSET
            KNOBS_2_1( 0, 1, 2 )
            Slider=p_3 FX_WET

NL=ModSysBlock1 BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05
            Slider=p_0 BLOCK_KNOB bar_clr="mod_block_acc" text_clr="mod_block_acc"

NL=LfoOffset S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05
            Slider=p_0 BLOCK_KNOB bar_clr="mod_block_acc"
            Slider=p_1 BLOCK_KNOB bar_clr="mod_block_acc"

NL=ModVisBlock S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 A=0.05
            Visu

NL=RndTrigBlock BLOCK_GAP
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=6 V=0.05
            Slider=p_0 BLOCK_KNOB bar_clr="mod_block_acc"
            Slider=p_1 BLOCK_KNOB bar_clr="mod_block_acc"
        HL H=1.4 S=0.1 V=0.1
            TextButton=s_0 BLOCK_SWITCH text="POLY"

NL=ModSysCurveBlock S=0.04
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05
            curve_display W=2 A=0.05
            Slider=p_0 BLOCK_KNOB bar_clr="mod_block_acc"

NL=ModSysBlock2 S=0.03
    VL=frame BLOCK_FRAME
        BLOCK_HEAD()
        HL H=7.4 V=0.05
            Slider=p_0 BLOCK_KNOB bar_clr="mod_block_acc"
            Slider=p_1 BLOCK_KNOB bar_clr="mod_block_acc"

// ================================================================================================
// Dialogs
// ================================================================================================
NL=FileExistsDialog center_h=0.59
    VL T=0.3 B=0.25 R=0.27 L=0.27
        VL H=3 L=0.05 R=0.05
            Label text="The file:" JUST_LEFT
            SPACER H=0.5
            Label=dir text="Directory" JUST_LEFT
            Label=filename H=1.5 text_h=0.8 text="Here the filename which may be very long" JUST_LEFT
            Label text="already exists." JUST_LEFT
        SPACER H=2
        HL H=1
            TextActionBtn=cancel BTN_W_FRAME text_h=0.5 A=0.1 text="CLOSE" tooltip="Click if you don't want to save the current preset under this name."
            TextActionBtn=overwrite BTN_W_FRAME text_h=0.5 A=0.1 text="OVERWRITE" text_clr="overwrite" tooltip="Click if you want to overwrite the existing preset."
            TextActionBtn=versionize BTN_W_FRAME text_h=0.5 A=0.1 text="VERSIONIZE" text_clr="versionize" tooltip="Click if you want to add / increase a version number at the end of the name."
        SPACER H=0.2

NL=PresetDialog top=0.069
    VL H=13 S=0.1 B=0.294 frame_type="fill_with_border" frame_clr="preset_clr" frame_thick=2
        VL S=0.002 V=0.005 back_clr="shade0"
            HL
                VL W=0.3 B=0.0
                    VL
                        HL H=0.15 frame_type="oval" frame_clr="preset_tag_label_frame" round_corners=0.0
                            Label=preset_slot_label_0 L=0.07 text_clr="preset_tag_label" JUST_LEFT
                        H_LINE H=0.005
                        HL H=1.0 frame_type="oval" frame_clr="preset_tag_item_frame"
                            preset_slot_0 H=5 T=0.05 L=0.05 normal_clr="preset_tag_item" sel_clr="preset_tag_item_selected" hoover_clr="preset_tag_item_hoover" text_h=1.0 n_rows=13
                    SPACER H=0.01
                    VL
                        HL H=0.15 frame_type="oval" frame_clr="preset_tag_label_frame" round_corners=0.0
                            Label=preset_slot_label_3 L=0.07 text_clr="preset_tag_label" JUST_LEFT
                        H_LINE H=0.005
                        HL H=1.0 frame_type="oval" frame_clr="preset_tag_item_frame"
                            preset_slot_3 H=5 T=0.05 L=0.05 normal_clr="preset_tag_item" sel_clr="preset_tag_item_selected" hoover_clr="preset_tag_item_hoover" text_h=1.0 n_rows=13
                SPACER W=0.0025
                VL W=0.3 B=0.0
                    VL
                        HL H=0.15 frame_type="oval" frame_clr="preset_tag_label_frame" round_corners=0.0
                            Label=preset_slot_label_1 L=0.07 text_clr="preset_tag_label" JUST_LEFT
                        H_LINE H=0.005
                        HL H=1.0 frame_type="oval" frame_clr="preset_tag_item_frame"
                            preset_slot_1 H=5 T=0.05 L=0.05 normal_clr="preset_tag_item" sel_clr="preset_tag_item_selected" hoover_clr="preset_tag_item_hoover" text_h=1.0 n_rows=13
                    SPACER H=0.01
                    VL
                        HL H=0.15 frame_type="oval" frame_clr="preset_tag_label_frame" round_corners=0.0
                            Label=preset_slot_label_2 L=0.07 text_clr="preset_tag_label" JUST_LEFT
                        H_LINE H=0.005
                        HL H=1.0 frame_type="oval" frame_clr="preset_tag_item_frame"
                            preset_slot_2 H=5 T=0.05 L=0.05 normal_clr="preset_tag_item" sel_clr="preset_tag_item_selected" hoover_clr="preset_tag_item_hoover" text_h=1.0 n_rows=13
                SPACER W=0.0025
                VL=preset_list_tab focus_group="Preset List"
                    VL H=0.48
                        HL H=0.5 frame_type="oval" frame_clr="preset_tag_label_frame"
                            HL V=0.2 L=0.05 R=0.1 back_clr="top_btn_back" round_corners=0.4
                                preset_fav W=0.23 V=0.1 on_clr="fav_icon"
                                Label=preset_fav_label text_h=0.7 text="SHOW ONLY FAVS" text_clr="fav_icon" JUST_LEFT
                            HL V=0.2 L=0.1 R=0.1
                                VL back_clr="top_btn_back" round_corners=0.4
                                    Label=reset L=0.05 R=0.05 text="RESET ALL FILTERS" text_h=0.65 text_clr="acc_1" tooltip="Click to reset current tag filter."
                            SPACER W=0.2
                            Label=preset_cnt text="42 PRESETS SELECTED" text_h=0.5 JUST_RIGHT text_clr="shade8"
                            SPACER W=0.1
                    preset_table H=7 text_h=0.8 n_cols=3 n_rows=24 scrollbar_h=0.015 normal_clr="preset_item" sel_clr="preset_item_selected" hoover_clr="preset_item_hoover" T=0.01 S=0.01

NL=SavePresetDialog center_h=0.59
    SPACER H=1.1
    VL H=15 S=0.163 B=0.4 frame_type="fill" frame_clr="acc_2"
        VL S=0.004 V=0.005 back_clr="shade1"
            VL
                VL S=0.02 H=4
                    SPACER H=0.3
                    Label text="SAVE PRESET" JUST_LEFT text_clr="acc_2"
                    SPACER H=0.3
                    HL R=0.03
                        Label W=2 text="PRESET NAME:" JUST_RIGHT text_clr="shade7" text_h=0.7
                        SPACER W=0.2
                        HL W=8 frame_type="oval" frame_clr="shade02"
                            TextEditor=preset text_clr="preset_clr" edit_frame_clr="edit_frame" edit_back_clr="shade0" JUST_LEFT only_uppercase=1 max_len=48 tooltip="The name of the current preset. Click to change."
                        HL W=0.4 L=0.1 frame_type="oval" frame_clr="save_new_name"
                            new_name ACTION_BTN off_clr="acc_2"
                    HL R=0.03
                        Label W=2 text="AUTHOR:" JUST_RIGHT text_clr="shade7" text_h=0.9
                        SPACER W=0.2
                        HL W=8 V=0.15 frame_type="oval" frame_clr="shade02"
                            TextEditor=author text="The author" JUST_LEFT text_clr="acc_1" only_uppercase=1 max_len=48 tooltip="The name of the author. Click to change."
                        SPACER W=0.4
                    HL R=0.03 V=0.2
                        Label W=2 text="DIRECTORY:" JUST_RIGHT text_clr="shade7" text_h=0.9
                        SPACER W=0.2
                        HL W=8
                            Burger=dir_burger W=0.35 L=0.3 R=0.2 T=0.1 normal_clr="shade7"
                            HL W=8
                                Label W=0.25 text="USER PRESETS/" text_clr="shade7"
                                TextEditor=directory text_clr="acc_2" JUST_LEFT only_uppercase=1 max_len=48 tooltip="The sub-directory within USER-PRESETS to save this preset. Click to change. Click burger-menu to choose."
                        SPACER W=0.2
                        SPACER W=0.4
                SPACER H=0.6
                HL H=8.5 S=0.02
                    VL W=5
                        Label text="TAGS:" JUST_LEFT
                        HL H=12 back_clr="shade0"
                            tags_chooser()
                SPACER H=0.1
                HL H=2 V=0.2
                    TextActionBtn=cancel BTN_W_FRAME text_h=0.5 A=0.1 border_strength=1.5 text="CLOSE" text_clr="shade7" tooltip="Click if you don't want to save the current preset and leave the dialog."
                    SPACER W=3
                    TextActionBtn=overwrite BTN_W_FRAME text_h=0.5 A=0.1 border_strength=1.5 text="OVERWRITE" text_clr="overwrite" tooltip="Click if you want to overwrite the existing preset."
                    TextActionBtn=save BTN_W_FRAME text_h=0.5 A=0.1 border_strength=1.5 text="VERSIONIZE" text_clr="versionize" tooltip="Click if you want to add / increase a version number at the end of the name."
                SPACER H=0.2

// ================================================================================================
// Modulation items
// ================================================================================================
NL=mod_item
    HL frame_type="fill" frame_clr="mod_item_back" round_corners=0.15 V=0.04
        NL=buttons W=0.22
            remove_btn A=0.2 tooltip="Click to remove this modulation."
        NL=svl
            ATV H=3 A=0.04 tooltip="The depth of this modulation. Drag to change."
            label H=1 tooltip="The source of this modulation."
            value H=0.5 S=0.2

NL=setup_mod_item
    HL frame_type="fill" frame_clr="mod_item_back" round_corners=0.15 V=0.04
        NL=svl
            ATV H=3 A=0.04 tooltip="The depth of this expression modulation. Drag to change."
            label H=1 tooltip="The expression source of this modulation."
            value H=0.5 S=0.2

NL=macro_mod_item
    HL frame_type="fill" frame_clr="mod_item_back" round_corners=0.15 V=0.04
        NL=svl
            ATV H=3 A=0.04 tooltip="The depth of this macro modulation. Drag to change."
            label H=1 tooltip="The macro of this modulation."
            value H=0.5 S=0.2

// ================================================================================================
// Modulation-source pages
// ================================================================================================
NL=mod_src_exp_page
    VL W=0.8
        HL H=0.6
            Burger=burger W=0.4 tooltip="Click to open the curve preset menu."
            Label=map_label text="MAP" text_clr="setup_clr" text_h=0.6 JUST_LEFT
        SPACER
    curve_edit W=5 A=0.02 tooltip="Click and drag points to shape how the expression drives its modulations. Double-click to remove a point."

NL=mod_src_macro_page
    VL W=2
        Label=map_label H=0.6 text="MAP" text_clr="macro_clr" text_h=0.6 JUST_LEFT
        curve_edit A=0.02 tooltip="Click and drag points to shape how the macro drives its modulations. Double-click to remove a point."
    blockchain W=4 tooltip="Click to add a MODULE that shapes the macro."

NL=mod_src_uni_page
    TL=pages W=5.3
        cfo_page
        env_page
        rnd_page
        mid_page
        kbd_page
        fun_page

NL=mod_src_cfo_page
    // The tempo shows its value and its unit side by side, so that both keep a legible height.
    VL W=1.3
        TextButton=sync H=0.7 text="SYNC" underline=1 text_h=0.7 sync_to="cfo$_SYNC" tooltip="When active the LFO follows the tempo of the host. Click to toggle."
        TL=bpm_detail_tabs H=1.1
            HL=bpm_slider_tab
                Slider=bpm_sld W=1.4 sync_to="cfo$_BPM" style="tuning" hide_label=1 text_height=0.5 tooltip="The tempo of the LFO. Drag to change."
                Label=bpm_sld_txt text="BPM" L=0.1 text_h=0.45 JUST_LEFT tooltip="The tempo of the LFO. Drag value to change."
            HL=bpm_label_tab
                Label=bpm W=1.4 text="120" text_h=0.5 JUST_RIGHT tooltip="The tempo of the host. Click to set a tempo of its own."
                Label=bpm_txt text="BPM" L=0.1 text_h=0.45 JUST_LEFT tooltip="The tempo of the host. Click to set a tempo of its own."
        Slider=rate H=1.4 sync_to="cfo$_RATE" style="bar" label_h=0.4 text_h=0.95 tooltip="The rate of the LFO. Drag to change, right-click for the menu."
        Label=rate_label H=0.8 text="RATE" text_h=0.6 tooltip="Click to change."
    VL W=4
        HL H=0.24
            Burger=burger W=0.3 tooltip="Click to open the SHAPE and PRESET menu."
            TextActionBtn=flip_txtactbtn text="FLIP" tooltip="Click to mirror the curve horizontally."
            TextActionBtn=flop_txtactbtn text="FLOP" tooltip="Click to mirror the curve vertically."
            Label=hsnap text="H" W=0.4 text_h=1.0 tooltip="The horizontal grid. Click to change."
            Label=hsnap_val text="16" W=0.6 text_h=1.0 tooltip="The horizontal grid. Click to change."
            Label=vsnap text="V" W=0.4 text_h=1.0 tooltip="The vertical grid. Click to change."
            Label=vsnap_val text="16" W=0.6 text_h=1.0 tooltip="The vertical grid. Click to change."
        mseg dot_size=0.07 thick=0.02 snap_thick=0.2 pos_dot_size=0.08 dot_clr="shade7" crv_dot_clr="shade7" pos_dot_clr="mod_src_clr" snap_clr="shade4" area_clr="mod_src_clr" line_clr="mod_src_clr" tooltip="Click and drag points to edit. Right-click to edit as step-sequencer when SNAP is active. Double-click to remove point. "
    VL
        HL H=0.5
            TextButton=retrig text="RETRIG" underline=1 text_h=0.5 sync_to="cfo$_RETRIG"
            TextButton=loop text="LOOP" underline=1 text_h=0.5 sync_to="cfo$_LOOPS" tooltip="When active the LFO loops, else it stops at the end. Click to toggle."
        HL H=0.5
            TextButton=poly text="POLY" underline=1 text_h=0.5 sync_to="cfo$_POLY" off_clr="text_normal" tooltip="When active every voice has an LFO of its own. Click to toggle."
            TextButton=bipolar text="BIPOL" underline=1 text_h=0.5 sync_to="cfo$_BIPOLAR" tooltip="When active the LFO swings around zero. Click to toggle."
        Slider DIAL_STYLE sync_to="uni$_amt"

NL=adsr_page
    VL W=3
        HL H=0.15
            burger W=0.15 tooltip="Click to open the ENV preset menu."
            Label=sp_label text="ENV" text_h=0.95
            TextButton=sync text="SLOW" underline=1 W=0.6 sync_to="z01_ADSR_$_slow_adr"
        adsr_display
    VL W=2
        HL
            Slider=slider_A DIAL_STYLE sync_to="z01_ADSR_$_A"
            Slider=slider_D DIAL_STYLE sync_to="z01_ADSR_$_D"
        HL
            Slider=slider_S DIAL_STYLE sync_to="z01_ADSR_$_S"
            Slider=slider_R DIAL_STYLE sync_to="z01_ADSR_$_R"
    VL W=2
        HL
            Slider=slider_ratio_A DIAL_STYLE sync_to="z01_ADSR_$_ratio_a"
            Slider=slider_ratio_DR DIAL_STYLE sync_to="z01_ADSR_$_ratio_dr"
        HL
            Slider=slider_adsr_amt DIAL_STYLE sync_to="z01_ADSR_$_adsr_amt"
            SPACER

NL=mod_src_rnd_page
    VL
        Choice sync_to="rnd$_TRIGGER" style="arrow" text_h=0.38
        Label text="TRIGGER" text_h=0.5
        LED=led
    VL=clock_lo W=1.5
        TextButton=sync H=0.7 text="SYNC" underline=1 text_h=0.7 sync_to="cfo$_SYNC"
        TL=bpm_detail_tabs H=1.1
            HL=bpm_slider_tab
                Slider=bpm_sld W=1.4 sync_to="cfo$_BPM" style="tuning" hide_label=1 text_height=0.5 tooltip="The tempo of the clock. Drag to change."
                Label=bpm_sld_txt text="BPM" L=0.1 text_h=0.45 JUST_LEFT tooltip="The tempo of the clock. Drag value to change."
            HL=bpm_label_tab
                Label=bpm W=1.4 text="120" text_h=0.5 JUST_RIGHT tooltip="The tempo of the clock. Click to change."
                Label=bpm_txt text="BPM" L=0.1 text_h=0.45 JUST_LEFT tooltip="The tempo of the clock. Click to change."
        Slider=rate H=1.4 sync_to="cfo$_RATE" style="bar" label_h=0.4 text_h=0.95
        Label=rate_label H=0.8 text="RATE" text_h=0.6 tooltip="Click to change."
    VL=thresh_lo
        Label H=0.35 text="THRESH" text_h=0.5
        Slider=input DIAL_STYLE sync_to="rnd$_INPUT" label_h=0.22
    VL W=1.6
        Label H=0.35 text="SMOOTH" text_h=0.5
        HL
            Slider=rise DIAL_STYLE sync_to="rnd$_RISE" label_h=0.22
            Slider=fall DIAL_STYLE sync_to="rnd$_FALL" label_h=0.22
    VL
        TextButton=poly H=0.5 text="POLY" underline=1 text_h=0.5 sync_to="cfo$_POLY" off_clr="text_normal"
        TextButton=bipolar H=0.5 text="BIPOL" underline=1 text_h=0.5 sync_to="cfo$_BIPOLAR"
        Slider DIAL_STYLE sync_to="uni$_amt"

NL=mod_src_midi_page
    VL W=2
        HL H=0.2
            Burger=src_burger W=0.2 tooltip="Click to open the SOURCE menu."
            Label=midi_src W=1.4 text="PRESSURE" text_h=0.75 JUST_LEFT tooltip="Click to select the MIDI source."
            Label text="MAP" text_h=0.8 JUST_RIGHT
        curve_edit
    VL W=1.6
        Label H=0.35 text="SMOOTH" text_h=0.5
        HL
            Slider=rise DIAL_STYLE sync_to="midi$_RISE" label_h=0.22
            Slider=fall DIAL_STYLE sync_to="midi$_FALL" label_h=0.22
    VL
        TextButton=bipolar H=0.5 text="BIPOL" underline=1 text_h=0.5 sync_to="cfo$_BIPOLAR"
        Slider DIAL_STYLE sync_to="uni$_amt"

NL=mod_src_kbd_page
    VL W=0.5
        Label=src H=0.35 text="KBD" text_h=0.5
        SPACER
    curve_edit W=4 S=0.01 V=0.06 keyboard_axis=1 tooltip="Click and drag to edit the curve. Double-click to remove a point. Right click to show keyboard overlay."

NL=mod_src_fun_page
    VL
        SPACER H=0.35
        Slider=input DIAL_STYLE sync_to="fun$_INPUT" label_h=0.22
    VL W=2
        Label text="MAP" H=0.2 text_h=0.8 JUST_LEFT
        curve_edit
    VL W=1.6
        Label H=0.35 text="SMOOTH" text_h=0.5
        HL
            Slider=rise DIAL_STYLE sync_to="fun$_RISE" label_h=0.22
            Slider=fall DIAL_STYLE sync_to="fun$_FALL" label_h=0.22
    VL
        TextButton=bipolar H=0.5 text="BIPOL" underline=1 text_h=0.5 sync_to="cfo$_BIPOLAR"
        Slider DIAL_STYLE sync_to="uni$_amt"

// ================================================================================================
// Sequencer
// ================================================================================================
// The code finds the per-step widgets by these id patterns: "tb_mod_state_step_" n,
// "slider_mod_" lane "_step_" n and "seq_mod_" lane "_step_" n "_lo"; keep them. The groups of
// four steps are 0.2 of a step apart, as the pitch lane's bars are (its group_gap).
SET SEQ_STEP_GROUP_GAP  0.2
SET SEQ_STEP_COLOURS    grab_clr="seq_step_grab_active" grab_clr_inactive="seq_step_grab_inactive" &&
                        bar_clr_back_inact="seq_step_bar_back_inactive" bar_clr_back="seq_step_bar_back_active" &&
                        bar_clr_inactive="seq_step_bar_inactive" bar_clr_active="seq_step_bar_active"

DEF SEQ_STEP( $IDX )
VL=seq_step_$IDX_lo
    VL=seq_mod_state_step_$IDX_lo
        TextButton=tb_mod_state_step_$IDX sync_to="seq_on$IDX" text="$IDX" underline=1
    VL=seq_mod_pitch_step_$IDX_lo H=0
        Slider=slider_mod_pitch_step_$IDX sync_to="seq_trans$IDX"
END

DEF SEQ_STEP_PROB( $IDX )
VL=seq_step_$IDX_prob_lo
    Slider=slider_mod_probability_step_$IDX sync_to="seq_prob$IDX" style="pie" grab_size=0.8 hide_label=1
END

DEF SEQ_STEP_VELO( $IDX )
VL=seq_step_$IDX_velocity_lo
    Slider=slider_mod_velocity_step_$IDX sync_to="seq_velo$IDX" style="qx4" hide_label=1
END

DEF SEQ_STEP_GATE( $IDX )
VL=seq_step_$IDX_duration_lo
    Slider=slider_mod_duration_step_$IDX sync_to="seq_dura$IDX" style="bar" hide_label=1 click_to_value=1
END

DEF SEQUENCER_STEPS()
HL=seq_steps
    SEQ_STEP( 1 )
    SEQ_STEP( 2 )
    SEQ_STEP( 3 )
    SEQ_STEP( 4 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP( 5 )
    SEQ_STEP( 6 )
    SEQ_STEP( 7 )
    SEQ_STEP( 8 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP( 9 )
    SEQ_STEP( 10 )
    SEQ_STEP( 11 )
    SEQ_STEP( 12 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP( 13 )
    SEQ_STEP( 14 )
    SEQ_STEP( 15 )
    SEQ_STEP( 16 )
END

DEF SEQUENCER_STEPS_PROB()
HL=seq_steps_prob
    SEQ_STEP_PROB( 1 )
    SEQ_STEP_PROB( 2 )
    SEQ_STEP_PROB( 3 )
    SEQ_STEP_PROB( 4 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP_PROB( 5 )
    SEQ_STEP_PROB( 6 )
    SEQ_STEP_PROB( 7 )
    SEQ_STEP_PROB( 8 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP_PROB( 9 )
    SEQ_STEP_PROB( 10 )
    SEQ_STEP_PROB( 11 )
    SEQ_STEP_PROB( 12 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP_PROB( 13 )
    SEQ_STEP_PROB( 14 )
    SEQ_STEP_PROB( 15 )
    SEQ_STEP_PROB( 16 )
END

DEF SEQUENCER_STEPS_VELO()
HL=seq_steps_velo
    SEQ_STEP_VELO( 1 )
    SEQ_STEP_VELO( 2 )
    SEQ_STEP_VELO( 3 )
    SEQ_STEP_VELO( 4 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP_VELO( 5 )
    SEQ_STEP_VELO( 6 )
    SEQ_STEP_VELO( 7 )
    SEQ_STEP_VELO( 8 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP_VELO( 9 )
    SEQ_STEP_VELO( 10 )
    SEQ_STEP_VELO( 11 )
    SEQ_STEP_VELO( 12 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP_VELO( 13 )
    SEQ_STEP_VELO( 14 )
    SEQ_STEP_VELO( 15 )
    SEQ_STEP_VELO( 16 )
END

DEF SEQUENCER_STEPS_GATE()
HL=seq_steps_gate
    SEQ_STEP_GATE( 1 )
    SEQ_STEP_GATE( 2 )
    SEQ_STEP_GATE( 3 )
    SEQ_STEP_GATE( 4 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP_GATE( 5 )
    SEQ_STEP_GATE( 6 )
    SEQ_STEP_GATE( 7 )
    SEQ_STEP_GATE( 8 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP_GATE( 9 )
    SEQ_STEP_GATE( 10 )
    SEQ_STEP_GATE( 11 )
    SEQ_STEP_GATE( 12 )
    SPACER W=SEQ_STEP_GROUP_GAP
    SEQ_STEP_GATE( 13 )
    SEQ_STEP_GATE( 14 )
    SEQ_STEP_GATE( 15 )
    SEQ_STEP_GATE( 16 )
END

DEF SEQUENCER_INTRO()
VL=seq_intro W=1
    Label text="STEP" text_clr="shade9" text_h=0.33
    Label text="PITCH" text_clr="shade9" text_h=0.33
    Label text="PROB" text_clr="shade9" text_h=0.33
    Label text="VEL" text_clr="shade9" text_h=0.33
    Label text="GATE" text_clr="shade9" text_h=0.33
END

DEF SEQUENCER_RANDOM()
VL=seq_lane_dice W=0.6
    Dice=rnd_state tooltip="Hold to randomise the STEP lane."
    Dice=rnd_pitch tooltip="Hold to randomise the PITCH lane."
    Dice=rnd_probability tooltip="Hold to randomise the PROB lane."
    Dice=rnd_velocity tooltip="Hold to randomise the VEL lane."
    Dice=rnd_duration tooltip="Hold to randomise the GATE lane."
END

DEF SEQUENCER_RESET()
VL=seq_lane_resets W=0.6
    Reset=reset_state tooltip="Click to reset the STEP lane."
    Reset=reset_pitch tooltip="Click to reset the PITCH lane."
    Reset=reset_probability tooltip="Click to reset the PROB lane."
    Reset=reset_velocity tooltip="Click to reset the VEL lane."
    Reset=reset_duration tooltip="Click to reset the GATE lane."
END

DEF SEQUENCER_STEP_SIZES()
VL=seq_step_sizes W=0.8
    Slider=slider_size_state R=0.12 sync_to="seq_seq_size_step" style="tuning" text_height=0.6 hide_label=1
    sequencer_step_size_pitch R=0.1 text_height=0.85 value_clr="text_normal"
    sequencer_step_size_probability R=0.1 text_height=0.85 value_clr="text_normal"
    sequencer_step_size_velocity R=0.1 text_height=0.85 value_clr="text_normal"
    sequencer_step_size_duration R=0.1 text_height=0.85 value_clr="text_normal"
END

NL=sequencer_widget
    VL=seq_controls W=3
        HL=seq_section_btns
            Burger=seq_burger L=0.2 tooltip="Click to open the SEQUENCER preset menu."
            PrevBtn=seq_prev active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the previous SEQUENCER preset."
            NextBtn=seq_next active_clr="shade6" hover_clr="acc_2" clicked_clr="acc_2" tooltip="Click to switch to the next SEQUENCER preset."
            Dice=seq_random tooltip="Hold to randomise the SEQUENCER."
            Reset=seq_reset tooltip="Click to reset the SEQUENCER."
        HL=seq_direction_lo
            Choice=seq_direction sync_to="seq_direction"
        HL=seq_retrig_mode_lo
            Choice=seq_retrig_mode sync_to="seq_retrig_mode"
        HL=seq_step_dur_lo
            Choice=seq_step_dur sync_to="seq_step_dur"
        HL=seq_tuplet_type_lo
            Choice=seq_tuplet_type sync_to="seq_tuplet_type"
        HL=seq_sync_bmp_lo
            TextButton=seq_sync text="SYNC" underline=1 text_h=0.4 sync_to="seq_sync_bpm" off_clr="text_normal"
            TL=bpm_detail_tabs W=2
                HL=bpm_sld_lo
                    Slider=bpm_sld sync_to="seq_bpm" DIAL_STYLE hide_label=1
                    Label=bpm_sld_txt text="BPM" text_clr="shade9"
                HL=bpm_lo
                    Label=bpm text="120" text_clr="acc_1"
                    Label=bpm_txt text="BPM" text_clr="shade9"
    SEQUENCER_INTRO()
    VL=seq_lanes W=16
        SEQUENCER_STEPS()
        sequencer_step_modifier_pitch style="rectangle" group_gap=SEQ_STEP_GROUP_GAP grab_size=0.025 show_value_on_grab=1.0 text_size=0.85 grab_value_corner_size=0.0 SEQ_STEP_COLOURS
        SEQUENCER_STEPS_PROB()
        SEQUENCER_STEPS_VELO()
        SEQUENCER_STEPS_GATE()
    SEQUENCER_RANDOM()
    SEQUENCER_RESET()
    SEQUENCER_STEP_SIZES()

// ================================================================================================
// Legend
// ================================================================================================
// Containers (their lines open a parent for the lines indented below):
//   VL            vertical layout: children top to bottom, sharing the height by their H
//   HL            horizontal layout: children left to right, sharing the width by their W
//   TL            tabbed layout: one child shown at a time, switched by the pages
//   SVL, SHL      selectable vertical and horizontal layouts
//   LL            layered layout: every child takes the whole area
//   FPL           fixed positions: each child at its X, Y, W, H
//   ArcLayout     children along an arc: cx, cy, phi1, phi2, rad, scale
//   VFDL, HFDL    vertical and horizontal layouts that take dropped files
//   NL=id         a component the kit's owner registered; at the first column a kit definition
// Widgets (their lines open no parent):
//   Label                 TextLabel: text, text_clr, text_h, h_just, v_just
//   Slider                LabeledSlider, selectable: sync_to, style
//   NonSelectableSlider   LabeledSlider, not selectable
//   TextButton            TextToggleButton: text, off_clr, sync_to
//   ATVSlider             ATVSlider
//   ModSrcValue           ModSrcValueWidget
//   TextActionBtn         TextActionButton: text, text_clr, text_h
//   Choice                ChoiceWidget: sync_to, style
//   TextEditor            TextLabel edited on a single click: only_uppercase, max_len
//   TextEdit              TextEdit
//   LED                   SimpleLed
//   any other name        a widget kind the editor registered, else a registered id
// Placement of a component in its cell (fractions of the cell):
//   W, H          weights in the parent's direction
//   L, R, T, B    insets from the left, right, top, bottom
//   S, V, A       insets from both sides, from top and bottom, from all four sides
//   X, Y          position hints of fixed-position layouts
// Directives at the first column: ASPECT_RATIO <width/height>, FLAG_OUTER_RECT, FLAG_INNER_RECT
