// The PNG writer of stb (Debian's libstb-dev), compiled once here; its deflate and CRC are its own.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
