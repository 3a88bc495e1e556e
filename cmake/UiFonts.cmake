# The interface's typefaces come from an installed Debian package and are embedded under names of
# our own that stay the same whatever font or file format stands behind them.
#
# tessaron_ui_font_resources(<out_var>)
#   Sets out_var to "<name> <path>" pairs for tessaron_embed_resources' EXTRA list, and stops the
#   configure step with a clear message when a face is missing.
function(tessaron_ui_font_resources out_var)
    set(font_dir "/usr/share/fonts/opentype/inter")
    set(faces
        UiFontRegular Inter-Regular.otf
        UiFontBold Inter-SemiBold.otf)

    set(result "")
    list(LENGTH faces count)
    set(i 0)
    while(i LESS count)
        list(GET faces ${i} name)
        math(EXPR j "${i} + 1")
        list(GET faces ${j} file)
        if(NOT EXISTS "${font_dir}/${file}")
            message(FATAL_ERROR
                "The interface font ${font_dir}/${file} is missing: install the Debian package "
                "fonts-inter (scripts/setup.sh installs it).")
        endif()
        list(APPEND result "${name}" "${font_dir}/${file}")
        math(EXPR i "${i} + 2")
    endwhile()
    set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# The licence of the interface font, as the installed package gives it; shipped with the notices.
set(TESSARON_UI_FONT_LICENCE "/usr/share/doc/fonts-inter/copyright")
