"""Pictures for the face-detection tests: grey scenes of plain shapes with one drawn face each,
from seeds the drawn-face cascade was not trained on.

    make-detection-fixtures.py <output folder>

scene-face.png: 320 x 240, the face's box is (112, 60) to (208, 156).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "cascade"))
import drawn_faces  # noqa: E402


def main(out):
    os.makedirs(out, exist_ok=True)
    drawn_faces.scene(900001, 320, 240, 96, (112, 60)).convert("RGBA").save(
        os.path.join(out, "scene-face.png"), format="PNG")


if __name__ == "__main__":
    main(sys.argv[1])
