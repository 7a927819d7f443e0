import os
from typing import Literal, Sequence, Tuple, Union

import numpy
import numpy.typing

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Text = Union[int, str]

def binarize(
    array: numpy.typing.ArrayLike,
    *,
    grid: Literal["otsu", "auto", "fixed"] = "otsu",
    cells: int = 27,
    smooth: bool = True,
    paper: Literal["white", "black"] = "white",
    region: Sequence[_Text] | None = None,
    levels: Sequence[Sequence[_Text]] | None = None,
    level1: _Text | None = None,
    level2: _Text | None = None,
    per_mille: _Text | None = None,
    whole_picture: bool = False,
    boolean: bool = False,
) -> numpy.ndarray: ...
def read(path: _Path, page: int = 0) -> Tuple[numpy.ndarray, Tuple[float, float] | None, int]: ...
def write(
    path: _Path,
    array: numpy.ndarray,
    resolution: float | Tuple[float, float] | None = None,
    kind: Literal["tiff", "png"] | None = None,
) -> None: ...
