"""The sample bytes of a RIFF/WAVE image, for the tests that compare what
was played with what warblet-wav writes."""


def data_chunk(image):
    """The payload of the first "data" chunk after the RIFF header, or None
    when the image has none. Chunks are walked by their sizes as written;
    a size past the end is cut to what is there."""
    position = 12
    while position + 8 <= len(image):
        size = int.from_bytes(image[position + 4:position + 8], "little")
        if image[position:position + 4] == b"data":
            return image[position + 8:position + 8 + size]
        position += 8 + size
    return None
