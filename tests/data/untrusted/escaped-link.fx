<?xml version="1.0" encoding="UTF-8"?>
<Preset name="Escaped" product_name="EchoThief" id="77" product_version="1" state="45 63 68 6f 54 68 69 65 66 00 01 02 6e 61 6d 65 00 01 09 05 45 73 63 61 70 65 64 00 70 72 6f 64 75 63 74 5f 6e 61 6d 65 00 01 0b 05 45 63 68 6f 54 68 69 65 66 00 01 01 61 73 73 65 74 00 01 02 69 64 00 01 05 01 4d 00 00 00 64 6f 77 6e 6c 6f 61 64 5f 6c 69 6e 6b 00 01 37 05 68 74 74 70 73 3a 2f 2f 73 74 6f 72 65 2e 65 78 61 6d 70 6c 65 2e 6f 72 67 2f 4d 65 64 69 61 2f 31 2f 45 63 68 6f 54 68 69 65 66 2f 61 25 61 66 62 2e 77 61 76 00 00">
  <asset id="77" download_link="https://store.example.org/Media/1/EchoThief/a%afb.wav"/>
</Preset>
