# The interface's raster images are rendered at build time from vector sources of our own in
# resources/ui-images (one SVG per image), with rsvg-convert (Debian package librsvg2-bin).
#
# tessaron_ui_image_resources(<out_var>)
#   Adds one build rule per image and sets out_var to "<name>_png <path>" pairs for
#   tessaron_embed_resources' EXTRA list. Each image is rendered at a size of at least twice the
#   largest size the interface draws it at; the drag cursor "trash" at twenty times its 32-pixel
#   cursor size, since the look and feel shows it at a twentieth of its pixels.
function(tessaron_ui_image_resources out_var)
    find_program(TESSARON_RSVG_CONVERT rsvg-convert)
    if(NOT TESSARON_RSVG_CONVERT)
        message(FATAL_ERROR
            "rsvg-convert is missing: install the Debian package librsvg2-bin "
            "(scripts/setup.sh installs it).")
    endif()

    set(source_dir "${PROJECT_SOURCE_DIR}/resources/ui-images")
    set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/generated/ui-images")
    file(MAKE_DIRECTORY "${output_dir}")

    # name width height
    set(images
        bit8 256 256
        circle 256 256
        circle_outer 256 256
        dice_flat 256 256
        gear 256 256
        link 256 256
        loop 256 128
        new_name 256 256
        next 256 256
        one_shot 256 128
        phi 256 256
        ping_pong 256 128
        planet 512 512
        plugin_logo 512 512
        prev 256 256
        refresh 256 256
        reload 256 256
        reset 256 256
        trash 640 640
        vosk_logo 256 256)

    set(result "")
    list(LENGTH images count)
    set(i 0)
    while(i LESS count)
        list(GET images ${i} name)
        math(EXPR j "${i} + 1")
        list(GET images ${j} width)
        math(EXPR j "${i} + 2")
        list(GET images ${j} height)
        set(source "${source_dir}/${name}.svg")
        set(output "${output_dir}/${name}.png")
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "The image source ${source} is missing.")
        endif()
        add_custom_command(
            OUTPUT "${output}"
            COMMAND "${TESSARON_RSVG_CONVERT}" --width=${width} --height=${height}
                    --format=png --output "${output}" "${source}"
            DEPENDS "${source}"
            COMMENT "Rendering the interface image ${name}.png"
            VERBATIM)
        list(APPEND result "${name}_png" "${output}")
        math(EXPR i "${i} + 3")
    endwhile()
    set(${out_var} "${result}" PARENT_SCOPE)
endfunction()
