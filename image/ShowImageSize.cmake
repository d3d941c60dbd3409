# cmake -DIMAGE=<file> -P ShowImageSize.cmake
# Prints the linked image's size in bytes.
file(SIZE ${IMAGE} size)
get_filename_component(name ${IMAGE} NAME)
math(EXPR kib "(${size} + 1023) / 1024")
message(NOTICE "Firmware image ${name}: ${size} bytes (${kib} KiB)")
