# A house shell piece (see shell.py).
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import shell

shell.floor("Ceiling", ceiling=True)
